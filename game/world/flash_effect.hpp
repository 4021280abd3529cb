#pragma once
// A flash show: while on, one lamp picked at random lights for flashDuration, then all are dark
// for flashInterval, and again.

#include <random>

#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

class FlashEffect : public engine::Component {
public:
    engine::Ref<engine::Button> flashButton;
    LampList cubes;
    float flashDuration = 0.1f;
    float flashInterval = 0.3f;
    bool isFlashing = false;

    void ToggleFlashing();

protected:
    void Start() override;

private:
    engine::Routine Flash();
    std::minstd_rand random_{std::random_device{}()};
};

}  // namespace game
