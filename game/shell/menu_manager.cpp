/*
 * A click on a selection button reaches SelectCar, which stores the index and closes the panel
 * before it starts the game and raises the event, so subscribers see the finished state.
 */
#include "game/shell/menu_manager.hpp"

#include "engine/core/log.hpp"
#include "game/shell/game_manager.hpp"

namespace game {

void MenuManager::Start() {
    if (carSelectionPanel) carSelectionPanel->SetActive(false);
    if (startButton) startButton->OnClick().Subscribe([this] { ShowCarSelection(); });
}

void MenuManager::ShowCarSelection() {
    if (carSelectionPanel) carSelectionPanel->SetActive(true);
}

void MenuManager::SetupCarSelection() {
    // Binding twice would select twice per click: drop the earlier bindings first.
    for (std::size_t i = 0; i < bound_.size() && i < carSelectionButtons.size(); ++i) {
        // Handle i belongs to button i: the loop below stores an empty handle for an unset button
        // to keep the two lists in step.
        if (carSelectionButtons[i]) carSelectionButtons[i]->OnClick().Unsubscribe(bound_[i]);
    }
    bound_.clear();
    for (std::size_t i = 0; i < carSelectionButtons.size(); ++i) {
        const int index = int(i);
        bound_.push_back(carSelectionButtons[i] ? carSelectionButtons[i]->OnClick().Subscribe([this, index] {
            SelectCar(index);
        })
                                                : engine::EventHandle{});
    }
}

void MenuManager::SelectCar(int carIndex) {
    if (carIndex < 0 || carIndex >= int(cars.size())) {
        engine::Log::Warning("No car " + std::to_string(carIndex) + " to select");
        return;
    }
    selectedCar = carIndex;
    if (carSelectionPanel) carSelectionPanel->SetActive(false);
    // With no manager registered the choice is still kept and the event still raised.
    if (auto manager = GameManager::Instance()) manager->StartGame(cars[std::size_t(carIndex)]);
    OnCarSelected.Raise(carIndex);
}

}  // namespace game
