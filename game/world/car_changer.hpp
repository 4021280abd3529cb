#pragma once
// The car chooser: button i shows car i and hides the one shown before; nothing is shown until
// a button is pressed.

#include <vector>

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

class CarChanger : public engine::Component {
public:
    LampList cars;
    std::vector<engine::Ref<engine::Button>> carButtons;
    engine::Ref<engine::GameObject> currentCar;

    // Ignored for an index outside the car list.
    void SelectCar(int carIndex);

protected:
    void Start() override;
};

}  // namespace game
