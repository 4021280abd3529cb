#pragma once
// The door-lock blink: every lamp of the list lights for 0.3 s and goes dark for 0.3 s, once or
// twice. Runs started while another runs overlap.

#include "engine/core/component.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

class DoorLock : public engine::Component {
public:
    static constexpr float kBlinkHalfPeriod = 0.3f;

    LampList lightCubes;
    // Flips with every ToggleLightsOnce/Twice: what the lock shows to the world dump.
    bool isLocked = false;

    void ToggleLightsOnce();
    void ToggleLightsTwice();
    engine::Routine BlinkLights(int blinkCount);
    void SetLightsVisible(bool isVisible);
};

}  // namespace game
