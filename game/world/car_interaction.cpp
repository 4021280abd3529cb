/*
 * While on foot, each Update compares the walker's distance with the cars and keeps
 * currentCarIndex on one in range, which shows the drive button. That button runs SwitchToCar and
 * the exit button runs ExitCar. Both take the car, its camera and its controller from the same
 * index and return early when isInCar or the index does not fit. The index is held for the whole
 * drive and cleared only on exit.
 */
#include "game/world/car_interaction.hpp"

#include "engine/core/transform.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/world/car_controller.hpp"
#include "game/world/engine_controller.hpp"
#include "game/world/light_manager.hpp"

namespace game {
namespace {

void LayOutAllCanvases() {
    for (auto* canvas : engine::Canvas::ActiveCanvases()) {
        if (auto rect = canvas->GetComponent<engine::RectTransform>()) engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*rect);
    }
}

// Empty for a null car as well as for a car without the component, so callers need just one test.
engine::Ref<CarController> ControllerOf(const engine::Ref<engine::GameObject>& car) {
    return car ? car->GetComponent<CarController>() : engine::Ref<CarController>();
}

}  // namespace

void CarInteraction::Start() {
    SetShown(driveButton, false);
    SetShown(exitCarButton, false);
    for (auto* object : {&gasButton, &brakeButton, &Dbutton, &Rbutton, &leftButton, &rightButton, &uipanel, &lightControlUI})
        SetShown(*object, false);
    if (driveButton) BindWhileAlive(driveButton->OnClick(), *this, [this] { SwitchToCar(); });
    if (exitCarButton) BindWhileAlive(exitCarButton->OnClick(), *this, [this] { ExitCar(); });
}

void CarInteraction::Update() {
    // Skipped while driving: the walker stays where it got in, so a check then would drop the
    // index of the car being driven as soon as it moved away.
    if (!isInCar && !cars.empty()) CheckNearbyCars();
}

void CarInteraction::CheckNearbyCars() {
    if (!player) return;
    glm::vec3 at = player->Transform().Position();
    for (std::size_t i = 0; i < cars.size(); ++i) {
        if (!cars[i]) continue;
        int index = static_cast<int>(i);
        float distance = glm::distance(at, cars[i]->Transform().Position());
        if (distance <= interactionDistance) {
            // Acts only when the current car changes. With cars 0 and 1 both in range the index
            // goes to 0 and then to 1 in the same pass, so the later car in the list wins.
            if (index != currentCarIndex && !isInCar) {
                SetShown(driveButton, true);
                currentCarIndex = index;
                isNearCar = true;
            }
        } else if (index == currentCarIndex) {
            // Only the current car going out of range hides the button; other distant cars must
            // not.
            SetShown(driveButton, false);
            isNearCar = false;
            currentCarIndex = -1;
        }
    }
}

void CarInteraction::SwitchToCar() {
    // The sign is tested before the cast below, since -1 as size_t would be a huge index.
    if (isInCar || currentCarIndex < 0 || currentCarIndex >= static_cast<int>(cars.size())) return;
    auto index = static_cast<std::size_t>(currentCarIndex);
    SetShown(player, false);
    SetShown(playerCamera, false);

    auto controller = ControllerOf(cars[index]);
    if (controller) controller->SetEnabled(true);
    if (index < carCams.size()) SetShown(carCams[index], true);

    if (engineController) engineController->SetCurrentCar(currentCarIndex);

    SetShown(joystick, false);
    SetShown(jumpButton, false);
    SetShown(gasButton, false);
    SetShown(brakeButton, false);
    SetShown(Dbutton, true);
    SetShown(Rbutton, true);

    if (engineController) {
        SetShown(engineController->startButton, true);
        SetShown(engineController->stopButton, true);
    }
    if (lightManager) lightManager->ShowLightButtons(true);
    SetShown(lightControlUI, true);

    SetShown(driveButton, false);
    SetShown(exitCarButton, true);
    SetShown(uipanel, true);
    SetShown(leftButton, true);
    SetShown(rightButton, true);

    LayOutAllCanvases();

    // Comes after the pedals were hidden above: this call shows them together with the steering
    // buttons and D, so a car without a controller leaves them hidden.
    if (controller) controller->SetActiveCar(true);
    SetShown(startStopCanvas, true);
    isInCar = true;
}

void CarInteraction::ExitCar() {
    if (!isInCar || currentCarIndex < 0 || currentCarIndex >= static_cast<int>(cars.size())) return;
    auto index = static_cast<std::size_t>(currentCarIndex);
    const auto& car = cars[index];
    if (auto controller = ControllerOf(car)) {
        // Must come before disabling, because the wheels hold their last torques once the
        // controller is off.
        controller->Park();
        controller->SetEnabled(false);
    }
    if (index < carCams.size()) SetShown(carCams[index], false);

    if (player && car) {
        const engine::Transform& carTransform = car->Transform();
        // Offsets follow the car's own axes, so the spot turns with it. A car at (10, 0, 20) with
        // right (1, 0, 0) and forward (0, 0, 1) puts the walker at (11.5, 0, 20.7).
        player->Transform().SetPosition(carTransform.Position() + kExitRight * carTransform.Right() +
                                        kExitForward * carTransform.Forward());
    }
    SetShown(player, true);
    SetShown(playerCamera, true);
    SetShown(joystick, true);
    SetShown(jumpButton, true);

    for (auto* object : {&gasButton, &brakeButton, &leftButton, &rightButton, &Dbutton, &Rbutton}) SetShown(*object, false);
    if (engineController) {
        SetShown(engineController->startButton, false);
        SetShown(engineController->stopButton, false);
    }
    SetShown(startStopCanvas, false);
    SetShown(lightControlUI, false);
    SetShown(uipanel, false);
    SetShown(exitCarButton, false);

    // The walker now stands about 1.7 units from the car, so with the default distance of 5 the
    // next check finds it as a new car and shows the drive button again.
    currentCarIndex = -1;
    isNearCar = false;
    isInCar = false;
    LayOutAllCanvases();
}

}  // namespace game
