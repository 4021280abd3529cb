/*
 * Applies the input axes in the fixed step, as a force on the body and an angle on the wheels.
 */
#include "game/world/controller.hpp"

#include "engine/input/input.hpp"
#include "engine/physics/rigidbody.hpp"

namespace game {

void Controller::Start() {
    rb = GetComponent<engine::Rigidbody>();
    // Half a unit below the body's origin, which makes it harder to tip over.
    if (rb) rb->SetCenterOfMass({0, -0.5f, 0});
}

void Controller::FixedUpdate() {
    float vertical = engine::Input::GetAxis("Vertical");
    float horizontal = engine::Input::GetAxis("Horizontal");
    if (rb) rb->AddForce(Transform().Forward() * torque * vertical);
    if (FL && FR) {
        // An axis value of 0.5 gives 15 degrees about the y axis.
        glm::quat turn = engine::EulerToQuaternion({0, maxAngle * horizontal, 0});
        FL->SetLocalRotation(turn);
        FR->SetLocalRotation(turn);
    }
}

}  // namespace game
