/*
 * Builds sound effects from oscillators and noise. Each helper fills a SynthBuffer, shapes it in
 * place and returns it, and WorldSounds::Synthesise turns the results into named clips. The
 * helpers share no state, so their order there is free. Within a helper the order matters: layers
 * are mixed before the filter or envelope meant to cover them all, and Normalize comes last
 * because the earlier steps change the level.
 */
#include "game/world/world_sounds.hpp"

#include <string>

#include "engine/audio/audio_synth.hpp"

namespace game {
namespace {
using engine::AudioSynth;
using engine::NoiseColor;
using engine::SynthBuffer;
using engine::Waveform;

// A soft thud with a gritty top: low sine knock plus filtered noise, each step a little different.
SynthBuffer Footstep(int variant) {
    // Variants 0 to 3 settle at 70, 79, 88 and 97 Hz. The sweep starts 1.6 times higher, so
    // variant 0 falls from 112 to 70 Hz.
    float pitch = 70.0f + 9.0f * float(variant);
    SynthBuffer knock = AudioSynth::Sweep(pitch * 1.6f, pitch, 0.12f, Waveform::Sine, 0.8f);
    AudioSynth::Decay(knock, 0.03f);
    SynthBuffer grit = AudioSynth::Noise(0.12f, NoiseColor::White, 0.35f, 11u + std::uint32_t(variant));
    AudioSynth::LowPass(grit, 1800.0f + 300.0f * float(variant));
    AudioSynth::Decay(grit, 0.025f);
    AudioSynth::MixInto(knock, grit, 0.0f);
    AudioSynth::ApplyEnvelope(knock, {0.003f, 0.0f, 1.0f, 0.03f});
    AudioSynth::Normalize(knock, 0.7f);
    return knock;
}

// The starter cranking, then the engine catching.
SynthBuffer EngineStart() {
    SynthBuffer crank = AudioSynth::Tone(38, 0.7f, Waveform::Sawtooth, 0.5f);
    AudioSynth::Tremolo(crank, 9, 0.8f);
    AudioSynth::LowPass(crank, 600);
    SynthBuffer roar = AudioSynth::Sweep(45, 110, 0.5f, Waveform::Sawtooth, 0.6f);
    AudioSynth::LowPass(roar, 900);
    // The glide starts at the 110 Hz where the roar ends and falls to 55 Hz, the base pitch of
    // IdleLoop, so the idle can follow without a jump in pitch.
    SynthBuffer settle = AudioSynth::Sweep(110, 55, 0.5f, Waveform::Sawtooth, 0.5f);
    AudioSynth::LowPass(settle, 700);
    SynthBuffer start = AudioSynth::Concatenate({&crank, &roar, &settle});
    // The noise bed spans all three joined parts: 0.7 + 0.5 + 0.5 = 1.7 s. Change it together with
    // their lengths.
    AudioSynth::MixInto(start, AudioSynth::Noise(1.7f, NoiseColor::Brown, 0.15f, 5), 0.0f);
    AudioSynth::ApplyEnvelope(start, {0.02f, 0.0f, 1.0f, 0.15f});
    AudioSynth::Normalize(start, 0.8f);
    return start;
}

// A steady rumble at 55 Hz with a little flutter, seamless when looped.
SynthBuffer IdleLoop() {
    SynthBuffer idle = AudioSynth::Tone(55, 2.0f, Waveform::Sawtooth, 0.45f);
    AudioSynth::MixInto(idle, AudioSynth::Tone(110, 2.0f, Waveform::Square, 0.12f), 0.0f);
    AudioSynth::MixInto(idle, AudioSynth::Noise(2.0f, NoiseColor::Brown, 0.2f, 3), 0.0f);
    AudioSynth::Tremolo(idle, 13.75f, 0.35f);
    AudioSynth::LowPass(idle, 500);
    // Both tones fit whole cycles into 2 s (110 and 220), but the noise does not repeat and the
    // 13.75 Hz flutter makes 27.5 turns, so the seam needs this step. It follows the tremolo and
    // the filter, which would alter the joined ends again.
    AudioSynth::MakeLoopable(idle, 0.05f);
    AudioSynth::Normalize(idle, 0.6f);
    return idle;
}

// Tick and tock of a relay, one blink period (0.6 s) long so the loop keeps step with the lamps.
SynthBuffer Tick() {
    SynthBuffer tick = AudioSynth::Silence(0.6f);
    auto click = [](float hertz) {
        SynthBuffer c = AudioSynth::Tone(hertz, 0.03f, Waveform::Square, 0.6f);
        AudioSynth::MixInto(c, AudioSynth::Noise(0.03f, NoiseColor::White, 0.4f, 7), 0.0f);
        AudioSynth::HighPass(c, 900);
        AudioSynth::Decay(c, 0.006f);
        return c;
    };
    AudioSynth::MixInto(tick, click(2400), 0.0f);
    // Half of the 0.6 s period, so the gap from tock to the next tick across the loop point is
    // also 0.3 s.
    AudioSynth::MixInto(tick, click(1900), 0.3f);
    AudioSynth::Normalize(tick, 0.6f);
    return tick;
}

// Six horns: two-tone, high, low, a truck blast, a bicycle-like trill and a melody.
SynthBuffer Horn(int which) {
    auto chord = [](std::initializer_list<float> notes, float seconds, Waveform wave, float cutoff) {
        SynthBuffer out = AudioSynth::Silence(seconds);
        // Notes add up at 0.3 each, so three reach at most 0.9 before filtering. The Normalize
        // after the switch evens out chords of different sizes.
        for (float hertz : notes) AudioSynth::MixInto(out, AudioSynth::Tone(hertz, seconds, wave, 0.3f), 0.0f);
        AudioSynth::LowPass(out, cutoff);
        AudioSynth::ApplyEnvelope(out, {0.015f, 0.05f, 0.85f, 0.08f});
        return out;
    };
    SynthBuffer horn;
    switch (which) {
        case 0: horn = chord({440, 554}, 0.6f, Waveform::Square, 2600); break;
        case 1: horn = chord({660, 830}, 0.45f, Waveform::Square, 3500); break;
        case 2: horn = chord({220, 277}, 0.8f, Waveform::Sawtooth, 1500); break;
        case 3: horn = chord({98, 147, 196}, 1.1f, Waveform::Sawtooth, 1100); break;
        case 4: {
            horn = AudioSynth::Tone(1800, 0.5f, Waveform::Sine, 0.5f);
            AudioSynth::Tremolo(horn, 24, 0.9f);
            AudioSynth::ApplyEnvelope(horn, {0.005f, 0.1f, 0.6f, 0.1f});
            break;
        }
        // Takes index 5 and any other value without a case. Each note passes through chord
        // separately and so fades in and out by itself, which keeps the joints free of clicks; the
        // melody lasts 3 * 0.18 + 0.35 = 0.89 s.
        default: {
            SynthBuffer a = chord({523}, 0.18f, Waveform::Triangle, 4000), b = chord({659}, 0.18f, Waveform::Triangle, 4000);
            SynthBuffer c = chord({784}, 0.18f, Waveform::Triangle, 4000), d = chord({1047}, 0.35f, Waveform::Triangle, 4000);
            horn = AudioSynth::Concatenate({&a, &b, &c, &d});
            break;
        }
    }
    AudioSynth::Normalize(horn, 0.8f);
    return horn;
}

}  // namespace

WorldSounds WorldSounds::Synthesise() {
    WorldSounds sounds;
    for (int i = 0; i < 4; ++i) sounds.footsteps.push_back(AudioSynth::ToClip("Footstep" + std::to_string(i + 1), Footstep(i)));
    sounds.engineStart = AudioSynth::ToClip("EngineStart", EngineStart());
    sounds.idleLoop = AudioSynth::ToClip("EngineIdle", IdleLoop());
    sounds.tick = AudioSynth::ToClip("IndicatorTick", Tick());
    // The bound must match the size of the horns array. Clip names count from 1, so horns[0] is
    // "Horn1".
    for (int i = 0; i < 6; ++i) sounds.horns[std::size_t(i)] = AudioSynth::ToClip("Horn" + std::to_string(i + 1), Horn(i));
    return sounds;
}

}  // namespace game
