/*
 * Poses each car body from a height slider and a tilt slider. Start puts the bodies in their
 * initial pose, connects the sliders and hides the panel; from then on the work happens in the
 * slider callbacks. Since they compute from stored initial values, repeated changes do not add up.
 */
#include "game/world/multi_car_suspension_controller.hpp"

#include "game/world/world_helpers.hpp"

namespace game {

void MultiCarSuspensionController::Start() {
    for (std::size_t i = 0; i < cars.size(); ++i) {
        CarControl& car = cars[i];
        if (car.carBody) {
            car.carBody->SetLocalPosition(car.initialPosition);
            car.carBody->SetLocalEulerAngles(car.initialRotation);
        }
        // By index: the list may grow after binding without leaving the handlers dangling.
        if (car.verticalSlider)
            BindWhileAlive(car.verticalSlider->OnValueChanged(), *this, [this, i](float value) {
                // If the list has shrunk since binding, the index names no entry and the change is
                // dropped.
                if (i < cars.size()) UpdateVerticalPosition(cars[i], value);
            });
        if (car.frontRearSlider)
            BindWhileAlive(car.frontRearSlider->OnValueChanged(), *this, [this, i](float value) {
                if (i < cars.size()) UpdateFrontRearHeight(cars[i], value);
            });
    }
    SetShown(suspensionPanel, false);
}

void MultiCarSuspensionController::ToggleSuspensionPanel() {
    if (suspensionPanel) suspensionPanel->SetActive(!suspensionPanel->ActiveSelf());
}

void MultiCarSuspensionController::UpdateVerticalPosition(const CarControl& car, float value) {
    // A value of -1 puts the body 0.5 below its initial height.
    if (car.carBody) car.carBody->SetLocalPosition(car.initialPosition + glm::vec3(0, kLiftPerUnit * value, 0));
}

void MultiCarSuspensionController::UpdateFrontRearHeight(const CarControl& car, float value) {
    // A value of 0.5 adds 5 degrees to the initial x angle.
    if (car.carBody)
        car.carBody->SetLocalEulerAngles(
            {car.initialRotation.x + kTiltPerUnit * value, car.initialRotation.y, car.initialRotation.z});
}

}  // namespace game
