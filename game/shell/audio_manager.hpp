#pragma once
// Mutes one audio source (the music) with a pair of buttons: while the source is muted only the
// unmute button shows, otherwise only the mute button. Other sounds are not touched; MuteButton
// silences everything.

#include "engine/audio/audio_source.hpp"
#include "engine/core/component.hpp"
#include "engine/ui/button.hpp"

namespace game {

class AudioManager : public engine::Component {
public:
    engine::Ref<engine::AudioSource> audioSource;
    engine::Ref<engine::Button> muteButton;
    engine::Ref<engine::Button> unmuteButton;

    void MuteAudio();
    void UnmuteAudio();
    void UpdateButtonVisibility();

protected:
    void Start() override;
};

}  // namespace game
