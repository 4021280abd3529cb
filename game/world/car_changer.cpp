/*
 * Hides the listed cars, then binds buttons to cars by list position, so both lists must keep the
 * same order.
 */
#include "game/world/car_changer.hpp"

namespace game {

void CarChanger::Start() {
    SetAllShown(cars, false);
    for (std::size_t i = 0; i < carButtons.size(); ++i) {
        if (!carButtons[i]) continue;
        int index = static_cast<int>(i);
        BindWhileAlive(carButtons[i]->OnClick(), *this, [this, index] { SelectCar(index); });
    }
}

void CarChanger::SelectCar(int carIndex) {
    if (carIndex < 0 || carIndex >= static_cast<int>(cars.size())) return;
    // Hiding comes first, so choosing the current car again leaves it shown.
    SetShown(currentCar, false);
    currentCar = cars[static_cast<std::size_t>(carIndex)];
    SetShown(currentCar, true);
}

}  // namespace game
