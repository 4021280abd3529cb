#pragma once
// The horn panel: six buttons, each playing its own horn from the start. The panel works only
// when all seven button references are wired (the seventh has no sound of its own); with one
// missing, none of them does anything.

#include <array>

#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"

namespace game {

class HornManager : public engine::Component {
public:
    static constexpr int kButtons = 7;
    static constexpr int kHorns = 6;

    // button1 ... button7 and button1ClickSound ... button7ClickSound, by index 0..6.
    std::array<engine::Ref<engine::Button>, kButtons> buttons;
    std::array<engine::Ref<engine::AudioSource>, kButtons> clickSounds;

    void OnButton1Pressed() { OnButtonPressed(1); }
    void OnButton2Pressed() { OnButtonPressed(2); }
    void OnButton3Pressed() { OnButtonPressed(3); }
    void OnButton4Pressed() { OnButtonPressed(4); }
    void OnButton5Pressed() { OnButtonPressed(5); }
    void OnButton6Pressed() { OnButtonPressed(6); }
    // Plays `sound` from its start, or logs "AudioSource is not assigned." when there is none.
    void PlayButtonSound(const engine::Ref<engine::AudioSource>& sound);

protected:
    void Start() override;

private:
    void OnButtonPressed(int number);
};

}  // namespace game
