/*
 * Renders music into sample buffers. Each voice is generated on its own, shaped by an envelope and
 * mixed at a start time in seconds into a silent buffer of the clip's full length. Both clips draw
 * on the same chord table and pad voice, and level the finished mix before turning it into a clip.
 * No state is kept between calls, so each call renders again.
 */
#include "game/shell/shell_music.hpp"

#include <array>

#include "engine/audio/audio_synth.hpp"

namespace game {
namespace {

using engine::AudioSynth;
using engine::SynthBuffer;
using engine::Waveform;

// Frequencies in hertz. The bass is the chord's first note an octave down, as in 110 under 220.
struct Chord {
    float bass;
    std::array<float, 3> notes;
};
// A minor, F, C, G.
constexpr std::array<Chord, 4> kChords{{
    {110.00f, {220.00f, 261.63f, 329.63f}},
    {87.31f, {174.61f, 220.00f, 261.63f}},
    {130.81f, {261.63f, 329.63f, 392.00f}},
    {98.00f, {196.00f, 246.94f, 293.66f}},
}};
// Has to match the arpeggio's eight steps of kStep (8 x 0.25 = 2 s), or its notes would leave a
// gap or run into the next chord.
constexpr float kChordSeconds = 2.0f;
constexpr float kStep = 0.25f;  // eighth notes at 120 beats a minute

SynthBuffer Pad(const Chord& chord, float seconds, float amplitude) {
    SynthBuffer pad = AudioSynth::Silence(seconds);
    for (float note : chord.notes) AudioSynth::MixInto(pad, AudioSynth::Tone(note, seconds, Waveform::Triangle, amplitude), 0);
    AudioSynth::ApplyEnvelope(pad, {0.15f, 0.3f, 0.8f, 0.3f});
    AudioSynth::LowPass(pad, 1800);
    return pad;
}

}  // namespace

engine::Ref<engine::AudioClip> ShellMusic::Intro() {
    SynthBuffer intro = AudioSynth::Silence(3.0f);
    SynthBuffer swell = AudioSynth::Sweep(110, 440, 2.5f, Waveform::Sawtooth, 0.12f);
    AudioSynth::LowPass(swell, 1200);
    AudioSynth::ApplyEnvelope(swell, {1.8f, 0.2f, 0.6f, 0.5f});
    AudioSynth::MixInto(intro, swell, 0);
    // The chord enters at 1.4 s while the swell still sounds until 2.5 s, and its 1.6 s end
    // exactly with the 3 s buffer.
    AudioSynth::MixInto(intro, Pad(kChords[0], 1.6f, 0.12f), 1.4f);
    AudioSynth::Normalize(intro, 0.6f);
    return AudioSynth::ToClip("MusicIntro", intro);
}

engine::Ref<engine::AudioClip> ShellMusic::Loop() {
    SynthBuffer loop = AudioSynth::Silence(kChordSeconds * float(kChords.size()));
    for (std::size_t c = 0; c < kChords.size(); ++c) {
        const Chord& chord = kChords[c];
        const float at = kChordSeconds * float(c);
        AudioSynth::MixInto(loop, Pad(chord, kChordSeconds, 0.10f), at);
        // Sounds for 1.8 of the 2 seconds, so a short rest separates it from the next chord's
        // bass.
        SynthBuffer bass = AudioSynth::Tone(chord.bass, kChordSeconds * 0.9f, Waveform::Sine, 0.30f);
        AudioSynth::ApplyEnvelope(bass, {0.02f, 0.4f, 0.6f, 0.3f});
        AudioSynth::MixInto(loop, bass, at);
        // Up and down the chord, an octave above.
        static constexpr std::array<int, 8> kPattern{0, 1, 2, 1, 0, 1, 2, 1};
        for (std::size_t s = 0; s < kPattern.size(); ++s) {
            SynthBuffer note = AudioSynth::Tone(chord.notes[std::size_t(kPattern[s])] * 2, kStep, Waveform::Square, 0.05f);
            AudioSynth::ApplyEnvelope(note, {0.005f, 0.08f, 0.3f, 0.1f});
            AudioSynth::LowPass(note, 2600);
            AudioSynth::MixInto(loop, note, at + kStep * float(s));
        }
    }
    AudioSynth::Normalize(loop, 0.6f);
    AudioSynth::MakeLoopable(loop, 0.05f);
    return AudioSynth::ToClip("MusicLoop", loop);
}

}  // namespace game
