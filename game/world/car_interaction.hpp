#pragma once
// Getting into and out of cars. While the walker is near a car (within interactionDistance) the
// drive button is shown; pressing it hides the walker and its camera, shows that car's camera and
// the driving controls and hands them to the car. The exit button puts the walker back beside
// the car (1.5 units to its right, 0.7 ahead of its centre). Leaving keeps the engine running
// and parks the car (no drive, brakes on), so an empty car comes to rest.
//
// cars, carCams and EngineController::carControllers are parallel lists: one index, one car.

#include <vector>

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

class EngineController;
class LightManager;

class CarInteraction : public engine::Component {
public:
    static constexpr float kExitRight = 1.5f;
    static constexpr float kExitForward = 0.7f;

    engine::Ref<engine::GameObject> player;
    engine::Ref<engine::GameObject> playerCamera;
    LampList cars;
    LampList carCams;
    engine::Ref<engine::Button> driveButton;
    engine::Ref<engine::Button> exitCarButton;
    engine::Ref<LightManager> lightManager;
    engine::Ref<EngineController> engineController;
    engine::Ref<engine::GameObject> gasButton;
    engine::Ref<engine::GameObject> brakeButton;
    engine::Ref<engine::GameObject> Dbutton;
    engine::Ref<engine::GameObject> Rbutton;
    engine::Ref<engine::GameObject> leftButton;
    engine::Ref<engine::GameObject> rightButton;
    engine::Ref<engine::GameObject> joystick;
    engine::Ref<engine::GameObject> jumpButton;       // optional: shown with the joystick
    engine::Ref<engine::GameObject> lightControlUI;   // optional
    engine::Ref<engine::GameObject> startStopCanvas;  // optional
    engine::Ref<engine::GameObject> uipanel;
    float interactionDistance = 5;

    bool isNearCar = false;
    bool isInCar = false;
    int currentCarIndex = -1;

    void CheckNearbyCars();
    void SwitchToCar();
    void ExitCar();

protected:
    void Start() override;
    void Update() override;
};

}  // namespace game
