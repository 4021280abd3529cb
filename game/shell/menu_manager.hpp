#pragma once
// The menu's car selection. At start the selection panel is hidden and the start button opens it.
// SetupCarSelection() binds selection button i to SelectCar(i); it is not run at start, so the
// scene calls it once the buttons exist. SelectCar(i) remembers car i, hides the panel and
// starts the game on the registered GameManager with that car.

#include <vector>

#include "engine/async/event.hpp"
#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/ui/button.hpp"

namespace game {

class MenuManager : public engine::Component {
public:
    engine::Ref<engine::Button> startButton;
    engine::Ref<engine::GameObject> carSelectionPanel;
    std::vector<engine::Ref<engine::GameObject>> cars;
    std::vector<engine::Ref<engine::Button>> carSelectionButtons;  // same order as cars
    int selectedCar = -1;                                         // none yet

    void ShowCarSelection();
    // An index outside `cars` is refused with a warning.
    void SelectCar(int carIndex);
    void SetupCarSelection();

    // Raised by SelectCar with the index, after the game started.
    engine::Event<int> OnCarSelected;

protected:
    void Start() override;

private:
    std::vector<engine::EventHandle> bound_;
};

}  // namespace game
