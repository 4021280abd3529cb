#pragma once
// Drives one car from the on-screen pedals, steering and gear buttons through its four wheel
// colliders (front-wheel drive, brakes on all four). It drives only while the engine runs for it
// (carMove) and it is the car being driven (isActiveCar). Gas in Neutral, or no pedal at all,
// applies the deceleration brake; the brake pedal wins over gas. Speed is not limited.

#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/hold_button.hpp"

namespace engine {
class Rigidbody;
class WheelCollider;
}  // namespace engine

namespace game {

class CarController : public engine::Component {
public:
    enum class Gear : std::int32_t { Neutral = 0, Drive = 1, Reverse = 2 };

    float acceleration = 2000;       // drive torque on each front wheel
    float brakeForce = 3000;         // brake torque on every wheel while braking
    float maxSteerAngle = 30;        // degrees
    float decelerationForce = 1000;  // brake torque when no pedal drives

    engine::Ref<engine::WheelCollider> frontLeftWheelCollider, frontRightWheelCollider;
    engine::Ref<engine::WheelCollider> rearLeftWheelCollider, rearRightWheelCollider;
    engine::Ref<engine::Transform> frontLeftWheel, frontRightWheel, rearLeftWheel, rearRightWheel;

    engine::Ref<engine::HoldButton> gasButton, brakeButton, turnLeftButton, turnRightButton;
    engine::Ref<engine::Button> shiftToDriveButton, shiftToReverseButton;
    engine::Ref<engine::GameObject> brakeLight;    // optional
    engine::Ref<engine::GameObject> reverseLight;  // optional: shown in Drive

    float motorTorque = 0;
    float brakeTorque = 0;
    float steeringAngle = 0;
    bool isGasPressed = false;
    bool isBrakePressed = false;
    engine::Ref<engine::Rigidbody> rb;
    bool carMove = false;
    bool isActiveCar = false;
    Gear currentGear = Gear::Neutral;

    // Shows or hides the pedals, the steering buttons and D together (not R).
    void SetActiveCar(bool isActive);
    // Off: no drive, torques 0 and the body stopped once.
    void EnableCarMovement(bool enable);
    void ShiftToDrive();
    void ShiftToReverse();
    void OnGasPressed(bool pressed) { isGasPressed = pressed; }
    void OnBrakePressed(bool pressed);
    // The driver has left: pedals up, wheels straight, no drive and the parking brake on every
    // wheel. The wheels keep the torques last given while the controller is off, so without this
    // a car left with GAS held would drive on empty.
    void Park();

    // Forward speed in units per second (negative when rolling backwards).
    float ForwardSpeed() const;

protected:
    void Start() override;
    void FixedUpdate() override;

private:
    void ApplyMotor();
    void ApplySteering();
    void UpdateWheelVisuals();
};

}  // namespace game
