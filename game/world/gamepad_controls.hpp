#pragma once
// The driving world on a gamepad, through the same buttons a finger uses: the left stick walks
// (through the input's axes) or steers, the right trigger holds GAS and the left one BRAKE, A
// takes the DRIVE button when it shows, then START in the car, and jumps otherwise, B the exit button, the right
// shoulder D and the left one R, the d-pad up the light switch, left and right the signals and
// down the horn. While it runs the pad drives the world, not the focus of the menus. Put it on
// an object that lives as long as the world.

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/hold_button.hpp"

namespace game {

class GamepadControls : public engine::Component {
public:
    engine::Ref<engine::Button> driveButton, startButton, exitCarButton, dButton, rButton;
    engine::Ref<engine::HoldButton> gasButton, brakeButton, leftButton, rightButton;
    engine::Ref<engine::Button> lightOnButton, lightOffButton, leftSignalButton, rightSignalButton, hornButton;
    engine::Ref<engine::GameObject> drivingPanel;
    // Shown while the pad is in use, hidden once the pointer moves (built on Start).
    engine::Ref<engine::Canvas> canvas;
    engine::Ref<engine::GameObject> hint;

    // A trigger past this holds its pedal; a stick past it holds a steering button.
    static constexpr float kPress = 0.35f;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;
    void Update() override;

private:
    void Follow(const engine::Ref<engine::HoldButton>& button, bool pushed, bool& holding);

    bool gas_ = false, brake_ = false, left_ = false, right_ = false, jump_ = false;
};

}  // namespace game
