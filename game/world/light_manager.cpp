/*
 * Steps a three-state light switch and derives both the lit lamps and the visible button from the
 * new state.
 */
#include "game/world/light_manager.hpp"

namespace game {

void LightManager::Start() {
    SetLightObjects(LightState::Off);
    SetShown(lightOffButton, false);
    SetShown(lightOnButton, false);
    for (auto* button : {&lightOffButton, &lightOnButton}) {
        if (*button) BindWhileAlive((*button)->OnClick(), *this, [this] { ToggleLights(); });
    }
}

void LightManager::ShowLightButtons(bool show) {
    SetShown(lightOffButton, show);
    SetShown(lightOnButton, false);
}

void LightManager::ToggleLights() {
    // The remainder wraps the last state round: (2 + 1) % 3 = 0, which is Off.
    currentLightState = static_cast<LightState>((static_cast<std::int32_t>(currentLightState) + 1) % 3);
    SetLightObjects(currentLightState);
    UpdateButtonVisibility();
}

void LightManager::SetLightObjects(LightState state) {
    // Without this, going from AllOn to Off would leave the lamps lit, as Off shows nothing
    // itself.
    SetAllShown(lightCubes, false);
    if (state == LightState::AllOn) SetAllShown(lightCubes, true);
    if (state == LightState::SpecificOn) SetAllShown(specificLightCubes, true);
}

void LightManager::UpdateButtonVisibility() {
    bool off = currentLightState == LightState::Off;
    SetShown(lightOnButton, off);
    SetShown(lightOffButton, !off);
}

}  // namespace game
