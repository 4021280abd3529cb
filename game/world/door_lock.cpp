/*
 * Flips the lock flag at once and leaves the lamps to a routine that runs on after the call
 * returns.
 */
#include "game/world/door_lock.hpp"

namespace game {

void DoorLock::ToggleLightsOnce() {
    isLocked = !isLocked;
    StartRoutine(BlinkLights(1));
}

void DoorLock::ToggleLightsTwice() {
    isLocked = !isLocked;
    StartRoutine(BlinkLights(2));
}

engine::Routine DoorLock::BlinkLights(int blinkCount) {
    for (int i = 0; i < blinkCount; ++i) {
        SetLightsVisible(true);
        co_await engine::WaitForSeconds{kBlinkHalfPeriod};
        SetLightsVisible(false);
        // This wait follows the last blink too, so two blinks take 4 * 0.3 = 1.2 s.
        co_await engine::WaitForSeconds{kBlinkHalfPeriod};
    }
}

void DoorLock::SetLightsVisible(bool isVisible) { SetAllShown(lightCubes, isVisible); }

}  // namespace game
