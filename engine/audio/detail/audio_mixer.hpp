#pragma once
// The SDL2_mixer device behind AudioSource and AudioListener (internal to engine/audio). The
// device opens on first use, in one fixed format (44.1 kHz, 16-bit, stereo: SDL converts for
// the hardware); when it cannot open, it says so once and every call does nothing, so the
// sources' state still follows the clock. Channels are owned by voice ids, so a voice whose
// channel was reused by a later sound never silences that sound.

#include <cstdint>
#include <vector>

namespace engine {

class AudioSource;

class AudioMixer {
public:
    static constexpr int kRate = 44100;
    static constexpr int kChannels = 2;

    static AudioMixer& Get();

    // False when no device could be opened (tried once).
    bool Available();
    // Starts `chunk` (a Mix_Chunk*) on a free channel; returns the channel, or -1 when silent.
    int Play(void* chunk, bool loop, std::uint64_t voice, float volume, bool paused);
    void Halt(int channel, std::uint64_t voice);
    void SetVolume(int channel, std::uint64_t voice, float volume);
    void Pause(int channel, std::uint64_t voice, bool pause);
    // Halts every channel playing `chunk` (the chunk is about to be freed).
    void HaltChunk(void* chunk);
    void HaltAll();
    std::uint64_t NewVoiceId() { return ++lastVoice_; }

    // Every live source, for the listener's global settings.
    std::vector<AudioSource*>& Sources() { return sources_; }

private:
    AudioMixer() = default;
    bool Owns(int channel, std::uint64_t voice) const;

    bool tried_ = false;
    bool open_ = false;
    std::vector<std::uint64_t> owners_;
    std::uint64_t lastVoice_ = 0;
    std::vector<AudioSource*> sources_;
};

}  // namespace engine
