/*
 * Ties one start and one stop button to whichever car is current. SetCurrentCar chooses the car,
 * StartEngine and StopEngine act on it, and Update works out from the car's active flag and the
 * engine flag which button shows. Until a valid index is set there is no current car, and
 * starting, stopping and updating do nothing.
 */
#include "game/world/engine_controller.hpp"

#include "engine/audio/audio_source.hpp"
#include "game/world/car_controller.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

CarController* EngineController::CurrentCar() const {
    if (currentCarIndex < 0 || currentCarIndex >= static_cast<int>(carControllers.size())) return nullptr;
    return carControllers[static_cast<std::size_t>(currentCarIndex)].Get();
}

void EngineController::Start() {
    SetShown(startButton, false);
    SetShown(stopButton, false);
    if (startButton) BindWhileAlive(startButton->OnClick(), *this, [this] { StartEngine(); });
    if (stopButton) BindWhileAlive(stopButton->OnClick(), *this, [this] { StopEngine(); });
}

void EngineController::Update() {
    CarController* car = CurrentCar();
    if (!car) return;
    if (car->isActiveCar) {
        // Shows one button of the pair at a time, chosen by the engine flag.
        SetShown(startButton, !isEngineRunning);
        SetShown(stopButton, isEngineRunning);
    } else {
        SetShown(startButton, false);
        SetShown(stopButton, false);
    }
}

void EngineController::SetCurrentCar(int carIndex) {
    if (carIndex < 0 || carIndex >= static_cast<int>(carControllers.size())) return;
    currentCarIndex = carIndex;
    SetShown(startButton, false);
    SetShown(stopButton, false);
    for (std::size_t i = 0; i < carControllers.size(); ++i) {
        // The other cars are deactivated before the chosen one is activated, so control passes
        // over in that order.
        if (static_cast<int>(i) != carIndex && carControllers[i]) carControllers[i]->SetActiveCar(false);
    }
    if (auto* car = CurrentCar()) car->SetActiveCar(true);
}

void EngineController::StartEngine() {
    CarController* car = CurrentCar();
    // A second start while the engine runs is ignored, so the sound does not begin again.
    if (!car || isEngineRunning) return;
    isEngineRunning = true;
    SetShown(startButton, false);
    SetShown(stopButton, true);
    if (engineSound) engineSound->Play();
    car->carMove = true;
    car->SetActiveCar(true);
}

void EngineController::StopEngine() {
    CarController* car = CurrentCar();
    if (!car || !isEngineRunning) return;
    isEngineRunning = false;
    SetShown(stopButton, false);
    SetShown(startButton, true);
    if (engineSound) engineSound->Stop();
    // currentCarIndex is left as it is, so the start button acts on the same car again.
    car->EnableCarMovement(false);
}

}  // namespace game
