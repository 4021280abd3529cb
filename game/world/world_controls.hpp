#pragma once
// The on-screen controls of the driving world on one canvas: the joystick, the jump button and
// the drive button while walking; the pedals, steering and gear buttons, engine start and stop, the light, signal,
// lock, trunk, horn and suspension buttons, the horn panel and the exit button while driving.
// Objects carry the names of the fields that hold them ("GasButton", "Dbutton", "HornPanel"...),
// which scripts and the world dump use. The layout is for a landscape screen, in canvas units of
// a 720-unit-high screen.

#include <array>
#include <vector>

#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/fixed_joystick.hpp"
#include "engine/ui/hold_button.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/slider.hpp"

namespace game {

struct WorldControls {
    engine::Ref<engine::Canvas> canvas;

    // Walking.
    engine::Ref<engine::FixedJoystick> joystick;
    engine::Ref<engine::Button> driveButton;
    // Holds the input button "Jump" while pressed (Space does the same on a keyboard).
    engine::Ref<engine::HoldButton> jumpButton;

    // Driving: the panel holds everything below but the exit button.
    engine::Ref<engine::GameObject> uipanel;
    engine::Ref<engine::Button> exitCarButton;
    engine::Ref<engine::HoldButton> gasButton, brakeButton, leftButton, rightButton;
    engine::Ref<engine::Button> dButton, rButton;
    engine::Ref<engine::GameObject> startStopCanvas;
    engine::Ref<engine::Button> startButton, stopButton;
    engine::Ref<engine::GameObject> lightControlUI;
    engine::Ref<engine::Button> lightOnButton, lightOffButton;
    engine::Ref<engine::Button> leftSignalButton, rightSignalButton, hazardButton;
    engine::Ref<engine::Button> doorLockButton, trunkButton, hornOpenButton, suspensionButton;
    engine::Ref<engine::GameObject> hornPanel;
    std::array<engine::Ref<engine::Button>, 7> hornButtons;  // "Button1" ... "Button7"
    engine::Ref<engine::GameObject> suspensionPanel;
    // Two sliders per car (vertical, front-rear), -1..1.
    std::vector<std::array<engine::Ref<engine::Slider>, 2>> suspensionSliders;
    engine::Ref<engine::Label> speedLabel;

    // `carNames` label the suspension rows; `scale` is screen pixels per canvas unit.
    static WorldControls Build(const std::vector<std::string>& carNames, float scale);
};

}  // namespace game
