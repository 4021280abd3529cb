/*
 * Looks up the car at the moment of each press, so the bindings made once in Start serve every
 * car. Update compares the current index with handedTo_ and calls Retarget when they differ, which
 * moves the two light buttons from the old car's switch to the new one's. Lamp and lid state is
 * not kept here but in each car's own parts.
 */
#include "game/world/driven_car_controls.hpp"

#include "game/world/car_interaction.hpp"
#include "game/world/door_lock.hpp"
#include "game/world/engine_controller.hpp"
#include "game/world/hazard_managerr.hpp"
#include "game/world/light_manager.hpp"
#include "game/world/trunk_controller.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

int DrivenCarControls::CarIndex() const {
    int index = -1;
    // While driving, the engine controller's index decides; on foot, or without an engine
    // controller, the interaction's index does.
    if (interaction) index = interaction->isInCar && engineController ? engineController->currentCarIndex : interaction->currentCarIndex;
    // An index past the end counts as no car, so callers can use any result of 0 or more directly:
    // with three cars, 3 becomes -1.
    return index >= 0 && index < static_cast<int>(cars.size()) ? index : -1;
}

const DrivenCarControls::CarParts* DrivenCarControls::Car() const {
    int index = CarIndex();
    return index < 0 ? nullptr : &cars[static_cast<std::size_t>(index)];
}

void DrivenCarControls::Start() {
    auto bind = [this](const engine::Ref<engine::Button>& button, auto action) {
        if (!button) return;
        BindWhileAlive(button->OnClick(), *this, [this, action] {
            // The lookup belongs inside the handler; done at binding time it would fix the button
            // to one car.
            if (const CarParts* car = Car()) action(*car);
        });
    };
    bind(lightOnButton, [](const CarParts& car) { if (car.lights) car.lights->ToggleLights(); });
    bind(lightOffButton, [](const CarParts& car) { if (car.lights) car.lights->ToggleLights(); });
    bind(leftSignalButton, [](const CarParts& car) { if (car.signals) car.signals->OnLeftSignalButtonPressed(); });
    bind(rightSignalButton, [](const CarParts& car) { if (car.signals) car.signals->OnRightSignalButtonPressed(); });
    bind(hazardButton, [](const CarParts& car) { if (car.signals) car.signals->OnHazardButtonPressed(); });
    bind(doorLockButton, [](const CarParts& car) { if (car.doorLock) car.doorLock->ToggleLightsTwice(); });
    bind(trunkButton, [](const CarParts& car) { if (car.trunks) car.trunks->ToggleTrunks(); });
    SetShown(lightOnButton, false);
    SetShown(lightOffButton, false);
    Retarget();
}

void DrivenCarControls::Update() {
    // After the walker leaves all cars the indices keep differing, so Retarget is called each
    // frame and returns early.
    if (CarIndex() != handedTo_) Retarget();
}

void DrivenCarControls::Retarget() {
    int index = CarIndex();
    if (index < 0) return;  // keep the last car's switch: leaving a car keeps its buttons' owner
    if (handedTo_ >= 0 && handedTo_ != index) {
        const auto& previous = cars[static_cast<std::size_t>(handedTo_)].lights;
        if (previous) {
            // The old switch must drop its references, or its next toggle would show and hide
            // buttons that now belong to another car.
            previous->lightOnButton = {};
            previous->lightOffButton = {};
        }
    }
    const auto& lights = cars[static_cast<std::size_t>(index)].lights;
    if (lights) {
        lights->lightOnButton = lightOnButton;
        lights->lightOffButton = lightOffButton;
    }
    if (interaction) interaction->lightManager = lights;
    handedTo_ = index;
}

}  // namespace game
