/*
 * Turns a finger drag into a look direction, splitting it in two: pitch goes to this object and
 * yaw to the body, so the body stays upright.
 */
#include "game/world/camera_controller.hpp"

#include <algorithm>

#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "game/world/first_pointer.hpp"

namespace game {

void CameraController::Start() {
    joystickArea = engine::Rect(0, 0, kJoystickAreaFraction * static_cast<float>(engine::Input::ScreenWidth()),
                                kJoystickAreaFraction * static_cast<float>(engine::Input::ScreenHeight()));
}

void CameraController::Update() {
    auto touch = FirstPointer();
    if (!touch) return;
    using Phase = engine::Touch::Phase;
    // The area is tested only when the touch begins, so a drag that later wanders into the
    // joystick's corner keeps turning the camera.
    if (touch->phase == Phase::Began && !joystickArea.Contains(touch->position)) {
        touchStartPos = touch->position;
        isTouching = true;
    }
    if (touch->phase == Phase::Ended || touch->phase == Phase::Canceled) isTouching = false;
    if (isTouching && touch->phase == Phase::Moved) {
        float dt = engine::Time::DeltaTime();
        float dy = touch->position.y - touchStartPos.y;
        // Pitch is accumulated in its own field, which lets it be clamped directly. An upward drag
        // lowers the value.
        xRotation = std::clamp(xRotation - dy * sensitivityY * dt, -kPitchLimit, kPitchLimit);
        Transform().SetLocalEulerAngles({xRotation, 0, 0});
        float dx = touch->position.x - touchStartPos.x;
        if (playerBody) playerBody->Rotate(glm::vec3(0, 1, 0), dx * sensitivityX * dt, engine::Space::Self);
        // Moves the reference point along, so the next step measures only the new movement.
        touchStartPos = touch->position;
    }
}

}  // namespace game
