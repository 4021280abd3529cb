/*
 * Builds float clips from raw samples or WAV files and converts them on request into 16-bit stereo
 * chunks at the mixer's rate. The float samples stay the source, and each clip caches up to four
 * converted chunks, keyed by pitch. Callers get bare pointers into that cache, so a chunk is
 * halted in the mixer before its memory is freed.
 */
#include "engine/audio/audio_clip.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <SDL.h>
#include <SDL_mixer.h>

#include "engine/audio/detail/audio_mixer.hpp"

namespace engine {

// The cache holds these by unique_ptr, so the address of `chunk` stays valid while the vector
// grows or shifts. `chunk.abuf` points into `data`, which must not be resized afterwards.
struct AudioClip::Chunk {
    float pitch = 1.0f;
    std::vector<std::int16_t> data;  // stereo frames at the mixer's rate
    Mix_Chunk chunk{};
};

namespace {

// Clamping first keeps loud samples from overflowing 16 bits: 1.5 gives 32767, -1 gives -32767.
std::int16_t ToPcm(float sample) {
    return std::int16_t(std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
}

}  // namespace

Ref<AudioClip> AudioClip::Create(std::string name, std::span<const float> samples, int channels, int frequency) {
    if (channels != 1 && channels != 2) throw std::invalid_argument("an audio clip has 1 or 2 channels");
    if (frequency < 8000 || frequency > 192000)
        throw std::invalid_argument("an audio clip's sample rate must be between 8000 and 192000");
    if (samples.size() % std::size_t(channels) != 0)
        throw std::invalid_argument("an audio clip's samples must be whole frames");
    return MakeObject<AudioClip>(std::move(name), std::vector<float>(samples.begin(), samples.end()), channels,
                                 frequency);
}

Ref<AudioClip> AudioClip::LoadWav(const std::string& path) {
    SDL_AudioSpec wav;
    Uint8* buffer = nullptr;
    Uint32 length = 0;
    if (!SDL_LoadWAV(path.c_str(), &wav, &buffer, &length))
        throw AudioError("cannot read the sound \"" + path + "\": " + SDL_GetError());
    int channels = wav.channels >= 2 ? 2 : 1;
    SDL_AudioCVT cvt;
    // Only the sample format and channel count change here; the file's own rate is kept, since
    // DeviceChunk resamples.
    if (SDL_BuildAudioCVT(&cvt, wav.format, wav.channels, wav.freq, AUDIO_F32SYS, Uint8(channels), wav.freq) < 0) {
        SDL_FreeWAV(buffer);
        throw AudioError("cannot convert the sound \"" + path + "\": " + SDL_GetError());
    }
    // SDL converts in place, so the buffer needs room for the largest intermediate size, len *
    // len_mult.
    std::vector<Uint8> work(std::size_t(length) * std::size_t(std::max(1, cvt.len_mult)));
    std::copy(buffer, buffer + length, work.begin());
    SDL_FreeWAV(buffer);
    cvt.buf = work.data();
    cvt.len = int(length);
    if (cvt.needed && SDL_ConvertAudio(&cvt) != 0)
        throw AudioError("cannot convert the sound \"" + path + "\": " + SDL_GetError());
    std::size_t bytes = cvt.needed ? std::size_t(cvt.len_cvt) : std::size_t(length);
    // Rounds down to whole frames: 20 bytes of stereo are 5 floats, of which 4 are kept.
    std::size_t count = bytes / sizeof(float) / std::size_t(channels) * std::size_t(channels);
    std::vector<float> samples(count);
    std::memcpy(samples.data(), work.data(), count * sizeof(float));
    // Without a slash, npos + 1 wraps to 0 and the whole path is used; "sounds/horn.wav" becomes
    // "horn".
    std::string name = path.substr(path.find_last_of('/') + 1);
    if (auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    return MakeObject<AudioClip>(std::move(name), std::move(samples), channels, wav.freq);
}

AudioClip::AudioClip(std::string name, std::vector<float> samples, int channels, int frequency)
    : Object(std::move(name)), samples_(std::move(samples)), channels_(channels), frequency_(frequency) {}

AudioClip::~AudioClip() {
    for (auto& chunk : chunks_) AudioMixer::Get().HaltChunk(&chunk->chunk);
}

void* AudioClip::DeviceChunk(float pitch) const {
    for (const auto& chunk : chunks_) {
        if (chunk->pitch == pitch) return &chunk->chunk;
    }
    // A source changing its pitch every play should not grow the cache for ever.
    if (chunks_.size() >= 4) {
        // The chunk built first is evicted, however recently it was used.
        AudioMixer::Get().HaltChunk(&chunks_.front()->chunk);
        chunks_.erase(chunks_.begin());
    }
    auto chunk = std::make_unique<Chunk>();
    chunk->pitch = pitch;
    std::size_t frames = SampleCount();
    // Linear resampling to the mixer's rate, `pitch` times faster.
    double step = double(frequency_) * double(pitch) / double(AudioMixer::kRate);
    // A step of 1.5 turns 100 frames into 67. An empty clip gives 0, so the loop never evaluates
    // `frames - 1`.
    std::size_t out = frames == 0 ? 0 : std::size_t(std::ceil(double(frames) / step));
    chunk->data.resize(out * 2);
    for (std::size_t i = 0; i < out; ++i) {
        double position = double(i) * step;
        std::size_t a = std::min(frames - 1, std::size_t(position));
        std::size_t b = std::min(frames - 1, a + 1);
        float t = float(position - double(a));
        for (int c = 0; c < 2; ++c) {
            int source = channels_ == 2 ? c : 0;
            float left = samples_[a * std::size_t(channels_) + std::size_t(source)];
            float right = samples_[b * std::size_t(channels_) + std::size_t(source)];
            chunk->data[i * 2 + std::size_t(c)] = ToPcm(left + (right - left) * t);
        }
    }
    // Tells SDL_mixer that it does not own the sample buffer; `data` does.
    chunk->chunk.allocated = 0;
    chunk->chunk.abuf = reinterpret_cast<Uint8*>(chunk->data.data());
    chunk->chunk.alen = Uint32(chunk->data.size() * sizeof(std::int16_t));
    chunk->chunk.volume = MIX_MAX_VOLUME;
    chunks_.push_back(std::move(chunk));
    return &chunks_.back()->chunk;
}

}  // namespace engine
