/*
 * Drives a car from on-screen pedals, steering buttons and a gear. Button handlers only record
 * state (pedal flags, steering angle, gear) and switch lamps and buttons; FixedUpdate then turns
 * that state into wheel torques and steering and copies the wheel poses to the visible wheels.
 * That step runs only while the car is active and allowed to move, so Park() writes to the wheels
 * itself.
 */
#include "game/world/car_controller.hpp"

#include <algorithm>

#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

void CarController::Start() {
    rb = GetComponent<engine::Rigidbody>();
    SetShown(brakeLight, false);
    SetShown(reverseLight, false);
    SetShown(shiftToDriveButton, false);
    SetShown(shiftToReverseButton, false);

    // The controls may be shared between cars: a press reaches only the car being driven (or
    // every car would light its brake lamps), a release reaches every car, so that no pedal
    // stays held in a car left with a foot on it.
    auto hold = [this](const engine::Ref<engine::HoldButton>& button, auto down, auto up) {
        if (!button) return;
        // isActiveCar is read at the moment of the press, not when binding, so one binding stays
        // valid as the driven car changes.
        BindWhileAlive(button->OnDown(), *this, [this, down] {
            if (isActiveCar) down();
        });
        BindWhileAlive(button->OnUp(), *this, up);
    };
    hold(gasButton, [this] { OnGasPressed(true); }, [this] { OnGasPressed(false); });
    hold(brakeButton, [this] { OnBrakePressed(true); }, [this] { OnBrakePressed(false); });
    hold(turnLeftButton, [this] { steeringAngle = -maxSteerAngle; }, [this] { steeringAngle = 0; });
    hold(turnRightButton, [this] { steeringAngle = maxSteerAngle; }, [this] { steeringAngle = 0; });
    if (shiftToDriveButton) BindWhileAlive(shiftToDriveButton->OnClick(), *this, [this] { ShiftToDrive(); });
    if (shiftToReverseButton) BindWhileAlive(shiftToReverseButton->OnClick(), *this, [this] { ShiftToReverse(); });
}

void CarController::OnBrakePressed(bool pressed) {
    isBrakePressed = pressed;
    SetShown(brakeLight, pressed);
}

// Works on an inactive car too, which FixedUpdate skips. In a car still being driven the full
// brake lasts only until the next physics step, when ApplyMotor, finding no pedal held, replaces
// it with decelerationForce.
void CarController::Park() {
    isGasPressed = false;
    OnBrakePressed(false);
    steeringAngle = 0;
    motorTorque = 0;
    brakeTorque = brakeForce;
    for (const auto* wheel : {&frontLeftWheelCollider, &frontRightWheelCollider, &rearLeftWheelCollider, &rearRightWheelCollider}) {
        if (!*wheel) continue;
        (*wheel)->SetMotorTorque(0);
        (*wheel)->SetBrakeTorque(brakeForce);
    }
    ApplySteering();
}

void CarController::FixedUpdate() {
    if (!carMove || !isActiveCar) return;
    ApplyMotor();
    ApplySteering();
    UpdateWheelVisuals();
}

// The brake wins over the gas when both are held. With no gas, or in neutral, the car coasts
// against decelerationForce; otherwise the gear picks the sign, so an acceleration of 500 gives
// 500 in drive and -500 in reverse.
void CarController::ApplyMotor() {
    float drive = 0;
    if (isBrakePressed) {
        brakeTorque = brakeForce;
    } else if (!isGasPressed || currentGear == Gear::Neutral) {
        brakeTorque = decelerationForce;
    } else {
        drive = currentGear == Gear::Drive ? acceleration : -acceleration;
        brakeTorque = 0;
    }
    // acceleration must not be negative: std::clamp requires its lower bound not to exceed the
    // upper one.
    motorTorque = std::clamp(drive, -acceleration, acceleration);
    // Only the front wheels are driven, while the brake below acts on all four.
    for (const auto* wheel : {&frontLeftWheelCollider, &frontRightWheelCollider}) {
        if (*wheel) (*wheel)->SetMotorTorque(motorTorque);
    }
    for (const auto* wheel : {&frontLeftWheelCollider, &frontRightWheelCollider, &rearLeftWheelCollider, &rearRightWheelCollider}) {
        if (*wheel) (*wheel)->SetBrakeTorque(brakeTorque);
    }
}

void CarController::ApplySteering() {
    if (frontLeftWheelCollider) frontLeftWheelCollider->SetSteerAngle(steeringAngle);
    if (frontRightWheelCollider) frontRightWheelCollider->SetSteerAngle(steeringAngle);
}

// Must follow the physics wheels in world space, so suspension travel, steering and spin all show;
// a wheel lacking its collider or its visible part is skipped.
void CarController::UpdateWheelVisuals() {
    auto follow = [](const engine::Ref<engine::WheelCollider>& collider, const engine::Ref<engine::Transform>& wheel) {
        if (!collider || !wheel) return;
        glm::vec3 position;
        glm::quat rotation;
        collider->GetWorldPose(position, rotation);
        wheel->SetPosition(position);
        wheel->SetRotation(rotation);
    };
    follow(frontLeftWheelCollider, frontLeftWheel);
    follow(frontRightWheelCollider, frontRightWheel);
    follow(rearLeftWheelCollider, rearLeftWheel);
    follow(rearRightWheelCollider, rearRightWheel);
}

// Once inactive, the car gets no more torque updates from FixedUpdate, so its wheels keep the last
// values written until Park() or a later active step replaces them.
void CarController::SetActiveCar(bool isActive) {
    isActiveCar = isActive;
    SetShown(gasButton, isActive);
    SetShown(brakeButton, isActive);
    SetShown(turnLeftButton, isActive);
    SetShown(turnRightButton, isActive);
    SetShown(shiftToDriveButton, isActive);
}

void CarController::EnableCarMovement(bool enable) {
    carMove = enable;
    if (enable) return;
    // Nothing needs restoring when movement is enabled again: ApplyMotor works out both torques
    // afresh from the pedals and gear.
    motorTorque = 0;
    brakeTorque = 0;
    if (rb) rb->SetVelocity(glm::vec3(0));
}

void CarController::ShiftToDrive() {
    currentGear = Gear::Drive;
    SetShown(shiftToDriveButton, false);
    SetShown(shiftToReverseButton, true);
    SetShown(reverseLight, true);
}

void CarController::ShiftToReverse() {
    currentGear = Gear::Reverse;
    SetShown(shiftToDriveButton, true);
    SetShown(shiftToReverseButton, false);
    SetShown(reverseLight, false);
}

float CarController::ForwardSpeed() const {
    if (!rb) return 0;
    // The projection of velocity on the car's heading: velocity (3, 0, 4) with forward (0, 0, 1)
    // gives 4. Sideways sliding adds nothing, and rolling backwards gives a negative speed.
    return glm::dot(rb->Velocity(), Transform().Forward());
}

}  // namespace game
