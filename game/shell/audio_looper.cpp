/*
 * Polls both sources each frame and starts the second in the first frame that finds neither
 * playing; an unset source counts as not playing.
 */
#include "game/shell/audio_looper.hpp"

namespace game {

void AudioLooper::Start() { PlayAudioSourceA(); }

void AudioLooper::Update() {
    const bool aPlays = audioSourceA && audioSourceA->IsPlaying();
    const bool bPlays = audioSourceB && audioSourceB->IsPlaying();
    if (!aPlays && !bPlays) PlayAudioSourceB();
}

void AudioLooper::PlayAudioSourceA() {
    if (audioSourceA) audioSourceA->Play();
}

void AudioLooper::PlayAudioSourceB() {
    if (audioSourceB) audioSourceB->Play();
}

}  // namespace game
