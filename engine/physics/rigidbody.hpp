#pragma once
// A body moved by the physics world: its colliders are those on its object and below it (a
// child carrying its own Rigidbody starts a body of its own). The Transform follows the body
// after each step; moving the Transform in code teleports the body at the next step.
//
//     auto body = car->AddComponent<Rigidbody>();
//     body->SetMass(1200.0f);
//     body->SetCenterOfMass({0.0f, -0.4f, 0.0f});
//     body->AddForce(car->Transform().Forward() * 500.0f);
//
// A kinematic body is not moved by forces or gravity; the world moves it to its Transform each
// step and pushes dynamic bodies out of its way. Velocity reads work for both. A body of one
// collider centred on its centre of mass is swept between steps (continuous collision), so it
// does not pass through thin walls however fast; Bullet cannot sweep bodies of several shapes.

#include <memory>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.hpp"

namespace engine {

enum class ForceMode {
    Force,           // mass x distance / time², applied over the next step
    Acceleration,    // distance / time², regardless of mass
    Impulse,         // mass x distance / time, at once
    VelocityChange,  // distance / time, at once, regardless of mass
};

// Axes along or about which the body does not move (world axes), as bit flags.
enum RigidbodyConstraints : unsigned {
    RigidbodyConstraintsNone = 0,
    FreezePositionX = 1,
    FreezePositionY = 2,
    FreezePositionZ = 4,
    FreezeRotationX = 8,
    FreezeRotationY = 16,
    FreezeRotationZ = 32,
    FreezePosition = FreezePositionX | FreezePositionY | FreezePositionZ,
    FreezeRotation = FreezeRotationX | FreezeRotationY | FreezeRotationZ,
    FreezeAll = FreezePosition | FreezeRotation,
};

class Rigidbody : public Component {
public:
    Rigidbody();
    ~Rigidbody() override;

    float Mass() const { return mass_; }
    void SetMass(float kilograms);
    // Linear and angular damping, per second (0 and 0.05 by default).
    float Drag() const { return drag_; }
    void SetDrag(float drag);
    float AngularDrag() const { return angularDrag_; }
    void SetAngularDrag(float drag);
    bool UseGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    bool IsKinematic() const { return kinematic_; }
    void SetIsKinematic(bool kinematic);
    // FreezeRotation keeps a body standing (a walker pushed by physics).
    unsigned Constraints() const { return constraints_; }
    void SetConstraints(unsigned constraints);

    // In the object's local space. By default the volume-weighted centre of the colliders;
    // setting it fixes it until ResetCenterOfMass().
    glm::vec3 CenterOfMass() const;
    void SetCenterOfMass(const glm::vec3& local);
    void ResetCenterOfMass();
    glm::vec3 WorldCenterOfMass() const;

    // World space, metres per second; radians per second about the world axes.
    glm::vec3 Velocity() const;
    void SetVelocity(const glm::vec3& velocity);
    glm::vec3 AngularVelocity() const;
    void SetAngularVelocity(const glm::vec3& radiansPerSecond);
    // Velocity of the body at a world point (includes the turning).
    glm::vec3 GetPointVelocity(const glm::vec3& worldPoint) const;

    // World-space force and torque; Force and Acceleration act during the next step.
    void AddForce(const glm::vec3& force, ForceMode mode = ForceMode::Force);
    void AddRelativeForce(const glm::vec3& localForce, ForceMode mode = ForceMode::Force);
    void AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint,
                            ForceMode mode = ForceMode::Force);
    void AddTorque(const glm::vec3& torque, ForceMode mode = ForceMode::Force);
    void AddRelativeTorque(const glm::vec3& localTorque, ForceMode mode = ForceMode::Force);

    // Pose of the body now (the Transform agrees after each step).
    glm::vec3 Position() const;
    glm::quat Rotation() const;
    // Teleports the body and its Transform at once.
    void MovePosition(const glm::vec3& position);
    void MoveRotation(const glm::quat& rotation);

    bool IsSleeping() const;
    void WakeUp();

    // --- used by the physics world ---
    struct Impl;
    Impl* PhysicsImpl() const { return impl_.get(); }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    void Rebuild();

    float mass_ = 1.0f;
    float drag_ = 0.0f;
    float angularDrag_ = 0.05f;
    bool useGravity_ = true;
    bool kinematic_ = false;
    bool centerOfMassSet_ = false;
    unsigned constraints_ = RigidbodyConstraintsNone;
    glm::vec3 centerOfMass_{0.0f};
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
