/*
 * Makes one button switch a looping routine on and off. isFlashing is both the switch state and
 * the loop's condition.
 */
#include "game/world/flash_effect.hpp"

namespace game {

void FlashEffect::Start() {
    SetAllShown(cubes, false);
    if (flashButton) BindWhileAlive(flashButton->OnClick(), *this, [this] { ToggleFlashing(); });
}

void FlashEffect::ToggleFlashing() {
    if (!isFlashing) {
        isFlashing = true;
        StartRoutine(Flash());
    } else {
        StopAllRoutines();
        isFlashing = false;
        // The routine may have been stopped while a lamp was lit, so the lamps are hidden here.
        SetAllShown(cubes, false);
    }
}

engine::Routine FlashEffect::Flash() {
    while (isFlashing) {
        SetAllShown(cubes, false);
        if (!cubes.empty()) {
            // Both bounds are inclusive, and size() - 1 would wrap around on an empty list, hence
            // the check above.
            std::uniform_int_distribution<std::size_t> pick(0, cubes.size() - 1);
            engine::Ref<engine::GameObject> cube = cubes[pick(random_)];
            SetShown(cube, true);
            co_await engine::WaitForSeconds{flashDuration};
            SetShown(cube, false);
        } else {
            co_await engine::WaitForSeconds{flashDuration};
        }
        co_await engine::WaitForSeconds{flashInterval};
    }
}

}  // namespace game
