#pragma once
// A wheel on a raycast vehicle. Put it on a child of the car's object (the object with the
// Rigidbody): the child's position (plus Center()) is where the suspension is fixed to the body;
// the wheel hangs below it along the body's down axis and rolls along the body's forward axis.
// Every Rigidbody with wheel colliders under it drives as one vehicle.
//
//     auto wheel = GameObject::Create("FrontLeftWheelCollider", car);
//     wheel->Transform().SetLocalPosition({-0.8f, 0.1f, 1.3f});
//     auto collider = wheel->AddComponent<WheelCollider>();
//     collider->SetRadius(0.35f);
//     collider->SetMotorTorque(2000.0f);        // N m, >0 drives forward, <0 backward
//     collider->SetSteerAngle(30.0f);           // degrees, >0 turns right
//     glm::vec3 p; glm::quat q;
//     collider->GetWorldPose(p, q);             // for the visible wheel
//
// Suspension: the spring (N/m per wheel) and damper (N s/m) act between the fully extended
// position (SuspensionDistance() below the mount) and the mount; TargetPosition in 0..1 sets the
// rest position of the spring along that travel (0 fully extended, 1 fully compressed); the
// wheel does not hang lower than the rest position. Motor and brake torques are turned into
// forces at the contact (torque / radius); a brake torque larger than the motor torque holds the
// wheel, a smaller one reduces the drive.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/collider.hpp"

namespace engine {

struct JointSpring {
    float spring = 35000.0f;
    float damper = 4500.0f;
    float targetPosition = 0.5f;
};

// What a wheel touches this step.
struct WheelHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
};

class WheelCollider : public Collider {
public:
    float Radius() const { return radius_; }
    void SetRadius(float radius);
    float SuspensionDistance() const { return suspensionDistance_; }
    void SetSuspensionDistance(float metres);
    const JointSpring& SuspensionSpring() const { return spring_; }
    void SetSuspensionSpring(const JointSpring& spring);
    // Grip of the tyre: the largest friction force is this times the load (1.5 by default).
    float FrictionSlip() const { return frictionSlip_; }
    void SetFrictionSlip(float slip);
    // How far side forces act at the contact height rather than at the centre of mass: 1 as
    // real, smaller values keep tall bodies from rolling over (0.1 by default).
    float RollInfluence() const { return rollInfluence_; }
    void SetRollInfluence(float influence);

    float MotorTorque() const { return motorTorque_; }
    void SetMotorTorque(float newtonMetres) { motorTorque_ = newtonMetres; }
    float BrakeTorque() const { return brakeTorque_; }
    void SetBrakeTorque(float newtonMetres) { brakeTorque_ = newtonMetres < 0 ? 0 : newtonMetres; }
    float SteerAngle() const { return steerAngle_; }
    void SetSteerAngle(float degrees) { steerAngle_ = degrees; }

    // As of the last step.
    bool IsGrounded() const { return grounded_; }
    bool GetGroundHit(WheelHit& hit) const;
    // Revolutions per minute, > 0 rolling forward.
    float Rpm() const { return rpm_; }
    // Compression of the spring as a fraction of the travel.
    float SuspensionCompression() const { return compression_; }

    // World position of the wheel's centre and its rotation (steering and rolling included).
    // Before the first step: the mount lowered to the rest position, without rolling.
    void GetWorldPose(glm::vec3& position, glm::quat& rotation) const;

private:
    friend class PhysicsWorld;

    float radius_ = 0.5f;
    float suspensionDistance_ = 0.3f;
    JointSpring spring_;
    float frictionSlip_ = 1.5f;
    float rollInfluence_ = 0.1f;
    float motorTorque_ = 0.0f;
    float brakeTorque_ = 0.0f;
    float steerAngle_ = 0.0f;

    // Written by the world after each step.
    bool grounded_ = false;
    float rpm_ = 0.0f;
    float compression_ = 0.0f;
    float rollDegrees_ = 0.0f;
    float suspensionLength_ = -1.0f;  // < 0: not stepped yet
    WheelHit hit_;
};

}  // namespace engine
