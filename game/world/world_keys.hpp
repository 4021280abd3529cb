#pragma once
// The world's keys beside W/S/A/D and Space: F takes the DRIVE button while it shows (a car is
// near) and the exit button while driving, L the light switch, Q and E the left and right
// signals, G the horn (the first horn sound; H stays the hazard blinker's key). Each key presses
// its on-screen button as a tap does, so only a button on show is pressed; nothing is read while
// a text field has the keyboard. Put it on an object that lives as long as the world.

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"

namespace game {

class WorldKeys : public engine::Component {
public:
    engine::Ref<engine::Button> driveButton, exitCarButton;
    engine::Ref<engine::Button> lightOnButton, lightOffButton;
    engine::Ref<engine::Button> leftSignalButton, rightSignalButton;
    engine::Ref<engine::Button> hornButton;
    engine::Ref<engine::GameObject> drivingPanel;  // the horn sounds only while it shows

    // Presses a button as a tap on it would: only while it is on show and interactable.
    static bool Press(const engine::Ref<engine::Button>& button);

protected:
    void Update() override;
};

}  // namespace game
