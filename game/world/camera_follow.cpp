/*
 * Records its offset from a target once, then on each physics step turns towards the target and
 * moves towards target plus offset.
 */
#include "game/world/camera_follow.hpp"

#include <algorithm>

#include "engine/core/time.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

void CameraFollow::Start() {
    if (!carTransform) return;
    initialCameraPosition = Transform().Position();
    initialCarPosition = carTransform->Position();
    absoluteInitCameraPosition = initialCameraPosition - initialCarPosition;
}

void CameraFollow::FixedUpdate() {
    if (!carTransform) return;
    float dt = engine::Time::DeltaTime();
    engine::Transform& self = Transform();
    glm::vec3 target = carTransform->Position();
    self.SetRotation(LerpRotation(self.Rotation(), LookRotation(target - self.Position()), lookSpeed * dt));
    // The clamp prevents overshoot on a long step. With followSpeed 2 and a 0.02 s step, 4 % of
    // the gap closes.
    float t = std::clamp(followSpeed * dt, 0.0f, 1.0f);
    self.SetPosition(glm::mix(self.Position(), target + absoluteInitCameraPosition, t));
}

}  // namespace game
