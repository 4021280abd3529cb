#pragma once
// Lights the reverse lamps while the car's gear is Reverse. (The CarController's own
// reverseLight object shows in Drive: the world gives it the running lamps.)

#include "engine/core/component.hpp"
#include "game/world/car_controller.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

class ReverseLamps : public engine::Component {
public:
    engine::Ref<CarController> car;
    LampList lamps;

protected:
    void Update() override {
        bool reversing = car && car->currentGear == CarController::Gear::Reverse;
        for (const auto& lamp : lamps) {
            if (lamp && lamp->ActiveSelf() != reversing) lamp->SetActive(reversing);
        }
    }
};

}  // namespace game
