/*
 * Compares the rounded speed, the gear and the engine flag with the last ones shown, and rewrites
 * the label only on a difference.
 */
#include "game/world/driving_hud.hpp"

#include <cmath>
#include <string>

#include "game/world/car_controller.hpp"
#include "game/world/engine_controller.hpp"

namespace game {

void DrivingHud::Update() {
    if (!speedLabel || !engineController) return;
    CarController* car = engineController->CurrentCar();
    if (!car) return;
    // Converts to km/h without a sign: -10.3 becomes 37.08 and shows as 37.
    int speed = static_cast<int>(std::lround(std::abs(car->ForwardSpeed()) * 3.6f));
    int gear = static_cast<int>(car->currentGear);
    bool running = engineController->isEngineRunning;
    if (speed == shownSpeed_ && gear == shownGear_ && running == shownRunning_) return;
    shownSpeed_ = speed;
    shownGear_ = gear;
    shownRunning_ = running;
    // Indexed by the gear's numeric value, so this order must match the gear enum.
    static constexpr const char* kGears[] = {"N", "D", "R"};
    speedLabel->SetText(running ? std::to_string(speed) + " km/h   " + kGears[gear] : std::string("ENGINE OFF"));
}

}  // namespace game
