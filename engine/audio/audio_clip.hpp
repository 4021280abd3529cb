#pragma once
// A sound held in memory: interleaved float samples (-1..1) with a channel count (1 or 2) and a
// sample rate. Made from samples we synthesise (see audio_synth.hpp) or read from a WAV file;
// creating one needs no audio device. AudioSource plays it.
//
//     auto beep = AudioClip::Create("Beep", samples, 1, 44100);
//     auto horn = AudioClip::LoadWav("sounds/horn.wav");   // throws AudioError when unreadable

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/object.hpp"

namespace engine {

class AudioError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class AudioClip : public Object {
public:
    // Throws std::invalid_argument for a channel count other than 1 or 2, a rate outside
    // 8000..192000 or a sample count that is not a whole number of frames.
    static Ref<AudioClip> Create(std::string name, std::span<const float> samples, int channels,
                                 int frequency);
    // Any WAV that SDL reads (PCM 8/16/32-bit, float, IMA ADPCM); throws AudioError.
    static Ref<AudioClip> LoadWav(const std::string& path);

    AudioClip(std::string name, std::vector<float> samples, int channels, int frequency);
    ~AudioClip() override;

    int Channels() const { return channels_; }
    int Frequency() const { return frequency_; }
    // Frames (samples per channel).
    std::size_t SampleCount() const { return samples_.size() / std::size_t(channels_); }
    float Length() const { return float(SampleCount()) / float(frequency_); }
    std::span<const float> Samples() const { return samples_; }

    // --- used by the mixer ---
    struct Chunk;
    // The clip in the device's format at `pitch`, as a Mix_Chunk* (cached; built on first use).
    void* DeviceChunk(float pitch) const;

private:
    std::vector<float> samples_;
    int channels_;
    int frequency_;
    mutable std::vector<std::unique_ptr<Chunk>> chunks_;
};

}  // namespace engine
