/*
 * Keeps the panel in step with isHornVisible; Start resets both, so the first press opens it.
 */
#include "game/world/horn_opener.hpp"

#include "game/world/world_helpers.hpp"

namespace game {

void HornOpener::Start() {
    isHornVisible = false;
    SetShown(HornPanel, false);
    if (HornOpenButton) BindWhileAlive(HornOpenButton->OnClick(), *this, [this] { ToggleHornVisibility(); });
}

void HornOpener::ToggleHornVisibility() {
    isHornVisible = !isHornVisible;
    SetShown(HornPanel, isHornVisible);
}

}  // namespace game
