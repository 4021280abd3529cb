/*
 * Drives one SDL_mixer device and remembers in owners_ which voice id last started on each
 * channel. Play opens the device on its first use; the other operations do nothing until it is
 * open. Halt, SetVolume and Pause go through Owns, so a caller holding an outdated channel number
 * has no effect. Voice ids count from 1, which leaves 0 to mark a channel without an owner.
 */
#include "engine/audio/detail/audio_mixer.hpp"

#include <algorithm>
#include <string>

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/core/log.hpp"

namespace engine {

namespace {
constexpr int kMixChannels = 64;
}  // namespace

AudioMixer& AudioMixer::Get() {
    static AudioMixer mixer;
    return mixer;
}

bool AudioMixer::Available() {
    if (tried_) return open_;
    tried_ = true;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        Log::Warning(std::string("audio: no audio subsystem (") + SDL_GetError() + "); sounds stay silent");
        return false;
    }
    if (Mix_OpenAudioDevice(kRate, AUDIO_S16SYS, kChannels, 1024, nullptr, 0) != 0) {
        Log::Warning(std::string("audio: no audio device (") + Mix_GetError() + "); sounds stay silent");
        // Balances the successful SDL_InitSubSystem above, since SDL counts the references to a
        // subsystem.
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    Mix_AllocateChannels(kMixChannels);
    // SDL_mixer marks a paused channel with the tick count of the pause: a pause in SDL's first
    // millisecond (a program whose first sound is paused) would not take.
    while (SDL_GetTicks() == 0) SDL_Delay(1);
    // One entry per mixer channel, so a channel number indexes the table directly.
    owners_.assign(kMixChannels, 0);
    open_ = true;
    return true;
}

// A voice that got no channel holds -1 and fails the range check here.
bool AudioMixer::Owns(int channel, std::uint64_t voice) const {
    return open_ && channel >= 0 && std::size_t(channel) < owners_.size() && owners_[std::size_t(channel)] == voice;
}

int AudioMixer::Play(void* chunk, bool loop, std::uint64_t voice, float volume, bool paused) {
    if (!chunk || !Available()) return -1;
    // Channel -1 asks for a free one and fails when all 64 are busy. A loop count of -1 repeats
    // without end, 0 plays once.
    int channel = Mix_PlayChannel(-1, static_cast<Mix_Chunk*>(chunk), loop ? -1 : 0);
    if (channel < 0 || std::size_t(channel) >= owners_.size()) return -1;
    owners_[std::size_t(channel)] = voice;
    // A channel keeps the volume of its previous sound, so each start sets it. Rounds to SDL's
    // 0..128 scale: 0.8 gives 102.9, cut to 102.
    Mix_Volume(channel, std::clamp(int(volume * MIX_MAX_VOLUME + 0.5f), 0, MIX_MAX_VOLUME));
    if (paused) Mix_Pause(channel);
    return channel;
}

void AudioMixer::Halt(int channel, std::uint64_t voice) {
    if (!Owns(channel, voice)) return;
    Mix_HaltChannel(channel);
    owners_[std::size_t(channel)] = 0;
}

void AudioMixer::SetVolume(int channel, std::uint64_t voice, float volume) {
    if (!Owns(channel, voice)) return;
    Mix_Volume(channel, std::clamp(int(volume * MIX_MAX_VOLUME + 0.5f), 0, MIX_MAX_VOLUME));
}

void AudioMixer::Pause(int channel, std::uint64_t voice, bool pause) {
    if (!Owns(channel, voice)) return;
    if (pause) Mix_Pause(channel);
    else Mix_Resume(channel);
}

void AudioMixer::HaltChunk(void* chunk) {
    if (!open_) return;
    for (int channel = 0; channel < int(owners_.size()); ++channel) {
        if (Mix_GetChunk(channel) == chunk) {
            Mix_HaltChannel(channel);
            owners_[std::size_t(channel)] = 0;
        }
    }
}

void AudioMixer::HaltAll() {
    if (!open_) return;
    Mix_HaltChannel(-1);
    std::fill(owners_.begin(), owners_.end(), 0);
}

}  // namespace engine
