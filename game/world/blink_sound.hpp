#pragma once
// The blinkers' ticking from the keyboard: the left and right arrow keys switch the left and
// right blinker sound while the hazard blinker is off; H switches the hazard blinker.

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"

namespace game {

class BlinkSound : public engine::Component {
public:
    engine::Ref<engine::AudioSource> blinkerSound;
    engine::Ref<engine::AudioClip> leftBlinkerClip;
    engine::Ref<engine::AudioClip> rightBlinkerClip;
    engine::Ref<engine::AudioClip> hazardBlinkerClip;
    bool isLeftBlinkerOn = false;
    bool isRightBlinkerOn = false;
    bool isHazardBlinkerOn = false;

    void ToggleLeftBlinker();
    void ToggleRightBlinker();
    void ToggleHazardBlinker();

protected:
    void Update() override;

private:
    void Switch(bool& on, const engine::Ref<engine::AudioClip>& clip);
};

}  // namespace game
