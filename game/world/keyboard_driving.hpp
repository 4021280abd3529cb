#pragma once
// Driving from a desktop keyboard: W holds the gas pedal, S the brake, A and D the steering
// buttons, as a finger on each would (one mouse cannot hold a pedal and steer at once). The
// arrow keys stay the blinkers'. Put it on the driving panel: it reads keys only while shown.

#include "engine/core/component.hpp"
#include "engine/ui/hold_button.hpp"

namespace game {

class KeyboardDriving : public engine::Component {
public:
    engine::Ref<engine::HoldButton> gasButton, brakeButton, leftButton, rightButton;

protected:
    void Update() override;
    void OnDisable() override;
};

}  // namespace game
