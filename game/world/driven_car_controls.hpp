#pragma once
// Routes the shared light, signal, door-lock and trunk buttons to the car they concern: the car
// being driven, or before entering the car the walker stands next to. Every car has its own
// LightManager, HazardManagerr, DoorLock and TrunkController, so lamps blink on and lids move on
// after the driver has left; the shared light buttons are handed to the light switch of the car
// in question (and CarInteraction's lightManager follows it), so that switch alone shows them.

#include <vector>

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"

namespace game {

class CarInteraction;
class EngineController;
class LightManager;
class HazardManagerr;
class DoorLock;
class TrunkController;

class DrivenCarControls : public engine::Component {
public:
    struct CarParts {
        engine::Ref<LightManager> lights;
        engine::Ref<HazardManagerr> signals;
        engine::Ref<DoorLock> doorLock;
        engine::Ref<TrunkController> trunks;
    };

    engine::Ref<CarInteraction> interaction;
    engine::Ref<EngineController> engineController;
    // Parallel to the interaction's cars.
    std::vector<CarParts> cars;

    engine::Ref<engine::Button> lightOnButton, lightOffButton;
    engine::Ref<engine::Button> leftSignalButton, rightSignalButton, hazardButton;
    engine::Ref<engine::Button> doorLockButton, trunkButton;

    // The index of the car the controls act on, -1 for none.
    int CarIndex() const;
    const CarParts* Car() const;

protected:
    void Start() override;
    void Update() override;

private:
    void Retarget();
    int handedTo_ = -1;
};

}  // namespace game
