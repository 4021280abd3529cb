/*
 * Both click handlers set the source's mute flag and then redraw the buttons from that flag, so no
 * second copy of the state can drift from it. Start draws them once before any click.
 */
#include "game/shell/audio_manager.hpp"

#include "engine/core/game_object.hpp"

namespace game {

void AudioManager::Start() {
    UpdateButtonVisibility();
    if (muteButton) muteButton->OnClick().Subscribe([this] { MuteAudio(); });
    if (unmuteButton) unmuteButton->OnClick().Subscribe([this] { UnmuteAudio(); });
}

void AudioManager::MuteAudio() {
    if (audioSource) audioSource->SetMute(true);
    UpdateButtonVisibility();
}

void AudioManager::UnmuteAudio() {
    if (audioSource) audioSource->SetMute(false);
    UpdateButtonVisibility();
}

void AudioManager::UpdateButtonVisibility() {
    // With no source this is false, so the mute button shows.
    const bool muted = audioSource && audioSource->Mute();
    if (muteButton) muteButton->GameObject().SetActive(!muted);
    if (unmuteButton) unmuteButton->GameObject().SetActive(muted);
}

}  // namespace game
