#pragma once
// The engine's start and stop buttons and the scene's one engine flag: the flag belongs to the
// scene, not to a car, so leaving a car with the engine running and entering another shows the
// stop button there too, and that car does not move until the engine is stopped and started.

#include <vector>

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"

namespace engine {
class AudioSource;
}

namespace game {

class CarController;

class EngineController : public engine::Component {
public:
    engine::Ref<engine::Button> startButton;
    engine::Ref<engine::Button> stopButton;
    engine::Ref<engine::AudioSource> engineSound;  // optional: the starter's sound
    bool isEngineRunning = false;
    // Parallel to CarInteraction's cars and carCams.
    std::vector<engine::Ref<CarController>> carControllers;
    int currentCarIndex = -1;

    // Ignored for an index outside carControllers.
    void SetCurrentCar(int carIndex);
    void StartEngine();
    void StopEngine();

    CarController* CurrentCar() const;

protected:
    void Start() override;
    void Update() override;
};

}  // namespace game
