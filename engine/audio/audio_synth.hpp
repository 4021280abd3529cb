#pragma once
// A small synthesiser for the app's own sounds: tones, sweeps and noise, shaped by envelopes and
// filters, mixed and joined into one mono buffer, then turned into an AudioClip. Everything is
// deterministic (noise takes a seed), so a sound is the same on every run.
//
//     SynthBuffer horn = AudioSynth::Tone(440, 0.6f, Waveform::Square, 0.3f);
//     AudioSynth::MixInto(horn, AudioSynth::Tone(554, 0.6f, Waveform::Square, 0.3f), 0.0f);
//     AudioSynth::ApplyEnvelope(horn, {0.01f, 0.05f, 0.8f, 0.1f});
//     AudioSynth::LowPass(horn, 2500);
//     Ref<AudioClip> clip = AudioSynth::ToClip("Horn1", horn);

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.hpp"

namespace engine {

// Mono samples at a rate.
struct SynthBuffer {
    std::vector<float> samples;
    int frequency = 44100;
    float Duration() const { return float(samples.size()) / float(frequency); }
};

enum class Waveform { Sine, Square, Triangle, Sawtooth };
enum class NoiseColor { White, Brown };

// Attack, decay and release in seconds; sustain is a level (0..1). The release ends with the
// buffer.
struct Envelope {
    float attack = 0.01f;
    float decay = 0.0f;
    float sustain = 1.0f;
    float release = 0.01f;
};

class AudioSynth {
public:
    static constexpr int kRate = 44100;

    static SynthBuffer Silence(float seconds, int frequency = kRate);
    static SynthBuffer Tone(float hertz, float seconds, Waveform waveform = Waveform::Sine,
                            float amplitude = 0.5f, int frequency = kRate);
    // Frequency gliding exponentially from `fromHertz` to `toHertz`.
    static SynthBuffer Sweep(float fromHertz, float toHertz, float seconds,
                             Waveform waveform = Waveform::Sine, float amplitude = 0.5f,
                             int frequency = kRate);
    static SynthBuffer Noise(float seconds, NoiseColor color = NoiseColor::White,
                             float amplitude = 0.5f, std::uint32_t seed = 1, int frequency = kRate);

    static void ApplyEnvelope(SynthBuffer& buffer, const Envelope& envelope);
    // Multiplies by an exponential fall to 1/e every `seconds`.
    static void Decay(SynthBuffer& buffer, float seconds);
    // One-pole filters.
    static void LowPass(SynthBuffer& buffer, float cutoffHertz);
    static void HighPass(SynthBuffer& buffer, float cutoffHertz);
    // Amplitude modulation by a sine of `hertz` and `depth` (0..1).
    static void Tremolo(SynthBuffer& buffer, float hertz, float depth);
    static void Gain(SynthBuffer& buffer, float gain);
    // Scales so the loudest sample is `peak` (a silent buffer stays silent).
    static void Normalize(SynthBuffer& buffer, float peak = 0.9f);
    // Adds `other` × gain starting `atSeconds` in, growing `into` as needed. Rates must match
    // (std::invalid_argument otherwise).
    static void MixInto(SynthBuffer& into, const SynthBuffer& other, float atSeconds,
                        float gain = 1.0f);
    static SynthBuffer Concatenate(std::initializer_list<const SynthBuffer*> parts);
    // Fades the last and first `seconds` into each other so the buffer loops without a click.
    static void MakeLoopable(SynthBuffer& buffer, float seconds);

    // Samples are clamped to -1..1.
    static Ref<AudioClip> ToClip(std::string name, const SynthBuffer& buffer);
};

}  // namespace engine
