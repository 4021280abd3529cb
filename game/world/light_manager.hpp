#pragma once
// The car's light switch: one button steps the lamps through off, the chosen lamps, and all
// lamps; the other button of the pair shows which way the next press goes.
//
// Fields are the settings the scene wires and the state it reads, named as the world's
// components name them (plain lower camel case).

#include <cstdint>

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

class LightManager : public engine::Component {
public:
    enum class LightState : std::int32_t { Off = 0, SpecificOn = 1, AllOn = 2 };

    engine::Ref<engine::Button> lightOffButton;
    engine::Ref<engine::Button> lightOnButton;
    // Hidden before every state is applied and shown in AllOn.
    LampList lightCubes;
    // Shown in SpecificOn; only hidden again where they are also in lightCubes.
    LampList specificLightCubes;
    LightState currentLightState = LightState::Off;

    // The off-button follows `show`; the on-button is hidden whatever the state.
    void ShowLightButtons(bool show);
    // Off -> SpecificOn -> AllOn -> Off.
    void ToggleLights();
    void SetLightObjects(LightState state);
    void UpdateButtonVisibility();

protected:
    void Start() override;
};

}  // namespace game
