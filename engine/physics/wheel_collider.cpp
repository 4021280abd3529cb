/*
 * Stores a wheel's setup and turns the state written by the physics world after each step into a
 * ground contact and a pose. Changes to the radius, suspension or friction are announced through
 * ShapeChanged.
 */
#include "engine/physics/wheel_collider.hpp"

#include <algorithm>

#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/rigidbody.hpp"

namespace engine {

void WheelCollider::SetRadius(float radius) {
    if (radius == radius_) return;
    radius_ = radius;
    ShapeChanged();
}

void WheelCollider::SetSuspensionDistance(float metres) {
    if (metres == suspensionDistance_) return;
    suspensionDistance_ = metres;
    ShapeChanged();
}

void WheelCollider::SetSuspensionSpring(const JointSpring& spring) {
    spring_ = spring;
    ShapeChanged();
}

void WheelCollider::SetFrictionSlip(float slip) {
    frictionSlip_ = slip;
    ShapeChanged();
}

void WheelCollider::SetRollInfluence(float influence) {
    rollInfluence_ = influence;
    ShapeChanged();
}

bool WheelCollider::GetGroundHit(WheelHit& hit) const {
    // hit keeps its old contents while the wheel is in the air.
    if (!grounded_) return false;
    hit = hit_;
    return true;
}

void WheelCollider::GetWorldPose(glm::vec3& position, glm::quat& rotation) const {
    const engine::Transform& t = Transform();
    // The body's axes: the wheel hangs along its down axis and turns about its up axis.
    Rigidbody* attached = AttachedRigidbody();
    glm::quat body = attached ? attached->Transform().Rotation() : t.Rotation();
    // Before the first step the length is negative and the rest position stands in: a travel of
    // 0.3 with target 0.5 hangs 0.15 below the mount.
    float length = suspensionLength_ >= 0
                       ? suspensionLength_
                       : std::max(0.0f, suspensionDistance_) * (1.0f - std::clamp(spring_.targetPosition, 0.0f, 1.0f));
    position = t.TransformPoint(Center()) + body * glm::vec3(0.0f, -length, 0.0f);
    // Applied from right to left: the wheel rolls about its axle, is then steered, then follows
    // the body. Rolling after steering would swing the steered axle around.
    rotation = body * glm::angleAxis(glm::radians(steerAngle_), glm::vec3(0, 1, 0)) *
               glm::angleAxis(glm::radians(rollDegrees_), glm::vec3(1, 0, 0));
}

}  // namespace engine
