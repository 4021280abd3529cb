/*
 * Holds the global pause state and volume, pushes changes to the sources the mixer lists, and
 * derives a clock that stands still during a pause.
 */
#include "engine/audio/audio_listener.hpp"

#include <algorithm>

#include "engine/audio/detail/audio_mixer.hpp"
#include "engine/audio/audio_source.hpp"
#include "engine/core/time.hpp"

namespace engine {

namespace {
bool paused = false;
float volume = 1.0f;
double pausedSince = 0.0;
double pausedTotal = 0.0;
}  // namespace

bool AudioListener::Pause() { return paused; }

void AudioListener::SetPause(bool pause) {
    // A repeated pause must not move pausedSince, or the time already spent paused would count as
    // played.
    if (pause == paused) return;
    double now = Time::UnscaledTime();
    if (pause) {
        pausedSince = now;
    } else {
        pausedTotal += now - pausedSince;
    }
    paused = pause;
    for (AudioSource* source : AudioMixer::Get().Sources()) source->ApplyPause();
}

float AudioListener::Volume() { return volume; }

void AudioListener::SetVolume(float value) {
    volume = std::clamp(value, 0.0f, 1.0f);
    for (AudioSource* source : AudioMixer::Get().Sources()) source->ApplyVolume();
}

// Paused at 10 and resumed at 14, it reads 10 throughout the pause and 16 at time 20.
double AudioListener::AudioTime() {
    double now = Time::UnscaledTime();
    return (paused ? pausedSince : now) - pausedTotal;
}

void AudioListener::Reset() {
    for (AudioSource* source : AudioMixer::Get().Sources()) source->Stop();
    AudioMixer::Get().HaltAll();
    paused = false;
    volume = 1.0f;
    pausedSince = 0.0;
    pausedTotal = 0.0;
}

}  // namespace engine
