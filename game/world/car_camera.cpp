/*
 * Places the camera behind its car at start, then moves it only while a pointer drags. Each
 * handled move adds to the stored yaw and pitch and rebuilds position and aim from them and the
 * car's current position.
 */
#include "game/world/car_camera.hpp"

#include <algorithm>

#include "engine/core/time.hpp"
#include "engine/ui/event_system.hpp"
#include "game/world/first_pointer.hpp"

namespace game {
namespace {

bool IsOverUi(glm::vec2 position) {
    auto* events = engine::EventSystem::Current();
    return events && !events->RaycastAll(position).empty();
}

}  // namespace

void CarCamera::Start() {
    if (!car) return;
    glm::vec3 carPosition = car->Position();
    Transform().SetPosition(carPosition - car->Forward() * distanceFromCar + glm::vec3(0, heightOffset, 0));
    Transform().LookAt(carPosition);
}

void CarCamera::Update() {
    auto touch = FirstPointer();
    if (!touch || !car) return;
    using Phase = engine::Touch::Phase;
    // The end of a drag counts wherever it lands, or the next drag, begun on a control, would
    // swing the camera from this one's last point.
    if (touch->phase == Phase::Ended || touch->phase == Phase::Canceled) {
        isTouching = false;
        return;
    }
    // A move over a control leaves touchStartPos alone, so the next move off it covers the whole
    // distance since the last handled point.
    if (IsOverUi(touch->position)) return;
    if (touch->phase == Phase::Began) {
        touchStartPos = touch->position;
        isTouching = true;
        return;
    }
    if (!isTouching || touch->phase != Phase::Moved) return;
    float dt = engine::Time::DeltaTime();
    glm::vec2 delta = touch->position - touchStartPos;
    // A 50-pixel move at sensitivity 2 in a 0.02 s frame turns the camera 2 degrees.
    currentRotationX += delta.x * sensitivityX * dt;
    currentRotationY = std::clamp(currentRotationY - delta.y * sensitivityY * dt, kMinPitch, kMaxPitch);
    glm::quat rotation = engine::EulerToQuaternion({currentRotationY, currentRotationX, 0});
    // With both angles 0 and the default distance of 5 this is (0, 0, 5).
    glm::vec3 offset = -(rotation * glm::vec3(0, 0, -1)) * distanceFromCar;
    glm::vec3 carPosition = car->Position();
    Transform().SetPosition(carPosition + offset + glm::vec3(0, heightOffset, 0));
    Transform().LookAt(carPosition);
    touchStartPos = touch->position;
}

}  // namespace game
