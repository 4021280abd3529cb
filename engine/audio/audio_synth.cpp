/*
 * Generates mono float sounds and reshapes them in plain sample loops. Tone and Sweep share
 * Oscillate, while Noise and Silence fill their own buffers; the other steps mostly edit a buffer
 * in place, so their order matters to the result. Times turn into sample counts through the
 * buffer's own frequency. Samples may go beyond -1..1 on the way, since mixing and gain do not
 * limit them; ToClip clamps a copy at the end.
 */
#include "engine/audio/audio_synth.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace engine {

namespace {

constexpr double kTau = 6.283185307179586;

std::size_t Frames(float seconds, int frequency) {
    // Written as a negation so that NaN also gives 0 frames. Half a second at 44100 gives 22050.
    if (!(seconds > 0)) return 0;
    return std::size_t(std::llround(double(seconds) * double(frequency)));
}

// One period of the waveform at phase 0..1.
float Wave(Waveform waveform, double phase) {
    switch (waveform) {
    case Waveform::Sine: return float(std::sin(kTau * phase));
    case Waveform::Square: return phase < 0.5 ? 1.0f : -1.0f;
    // Rises from -1 at phase 0 through 0 at 0.25 to 1 at 0.5, then falls back towards -1.
    case Waveform::Triangle: return float(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
    case Waveform::Sawtooth: return float(2.0 * phase - 1.0);
    }
    return 0.0f;
}

SynthBuffer Oscillate(float from, float to, float seconds, Waveform waveform, float amplitude, int frequency) {
    SynthBuffer buffer;
    buffer.frequency = frequency;
    std::size_t frames = Frames(seconds, frequency);
    buffer.samples.resize(frames);
    // The phase is accumulated sample by sample rather than computed from the time, so the wave
    // stays continuous while the frequency glides.
    double phase = 0.0;
    // If either end is zero or negative there is no exponential path between them, and the ratio
    // of 1 holds the pitch at `from`.
    double ratio = from > 0 && to > 0 ? double(to) / double(from) : 1.0;
    for (std::size_t i = 0; i < frames; ++i) {
        buffer.samples[i] = amplitude * Wave(waveform, phase);
        // Dividing by frames - 1 makes the last sample reach t = 1; a single frame would divide by
        // zero.
        double t = frames > 1 ? double(i) / double(frames - 1) : 0.0;
        // Equal times give equal ratios: from 200 to 800 Hz the middle of the sweep is at 400, not
        // 500.
        double hertz = double(from) * std::pow(ratio, t);
        phase += hertz / double(frequency);
        // Wave expects a phase within one period, so whole turns are dropped.
        phase -= std::floor(phase);
    }
    return buffer;
}

}  // namespace

SynthBuffer AudioSynth::Silence(float seconds, int frequency) {
    SynthBuffer buffer;
    buffer.frequency = frequency;
    buffer.samples.assign(Frames(seconds, frequency), 0.0f);
    return buffer;
}

SynthBuffer AudioSynth::Tone(float hertz, float seconds, Waveform waveform, float amplitude, int frequency) {
    return Oscillate(hertz, hertz, seconds, waveform, amplitude, frequency);
}

SynthBuffer AudioSynth::Sweep(float fromHertz, float toHertz, float seconds, Waveform waveform, float amplitude,
                              int frequency) {
    return Oscillate(fromHertz, toHertz, seconds, waveform, amplitude, frequency);
}

SynthBuffer AudioSynth::Noise(float seconds, NoiseColor color, float amplitude, std::uint32_t seed, int frequency) {
    SynthBuffer buffer;
    buffer.frequency = frequency;
    std::size_t frames = Frames(seconds, frequency);
    buffer.samples.resize(frames);
    // Zero is a fixed point of xorshift and would yield a constant, so seed 0 is replaced and
    // sounds the same as seed 1.
    std::uint32_t state = seed ? seed : 1u;
    auto next = [&] {
        // xorshift32: cheap, deterministic, good enough for noise.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return float(state) / 2147483648.0f - 1.0f;
    };
    float brown = 0.0f;
    for (std::size_t i = 0; i < frames; ++i) {
        float white = next();
        if (color == NoiseColor::White) {
            buffer.samples[i] = amplitude * white;
        } else {
            // A running sum of small white steps; the factor 0.998 keeps pulling it towards zero
            // so that it does not settle at a limit. The gain of 3.5 below can lift it past the
            // amplitude, hence the clamp after the loop.
            brown = std::clamp(brown + white * 0.02f, -1.0f, 1.0f) * 0.998f;
            buffer.samples[i] = amplitude * brown * 3.5f;
        }
    }
    if (color == NoiseColor::Brown) {
        for (float& s : buffer.samples) s = std::clamp(s, -amplitude, amplitude);
    }
    return buffer;
}

void AudioSynth::ApplyEnvelope(SynthBuffer& buffer, const Envelope& envelope) {
    double rate = buffer.frequency;
    std::size_t frames = buffer.samples.size();
    double attack = std::max(0.0, double(envelope.attack) * rate);
    double decay = std::max(0.0, double(envelope.decay) * rate);
    double release = std::max(0.0, double(envelope.release) * rate);
    // Counted back from the end, and negative when the release is longer than the buffer: with 100
    // frames and a release of 200 the first sample is already halved.
    double releaseStart = double(frames) - release;
    float sustain = std::clamp(envelope.sustain, 0.0f, 1.0f);
    for (std::size_t i = 0; i < frames; ++i) {
        double n = double(i);
        double level;
        // A stage of zero length is never entered, so neither division meets a zero. With attack
        // 100, decay 100 and sustain 0.5, sample 150 gets 1 - 0.5 * 50 / 100 = 0.75.
        if (n < attack) level = n / attack;
        else if (n < attack + decay) level = 1.0 - (1.0 - sustain) * (n - attack) / decay;
        else level = sustain;
        // Multiplies instead of replacing, so the release fades from whatever level the earlier
        // stages have reached.
        if (n >= releaseStart && release > 0) level *= std::max(0.0, (double(frames) - n) / release);
        buffer.samples[i] *= float(level);
    }
}

void AudioSynth::Decay(SynthBuffer& buffer, float seconds) {
    if (!(seconds > 0)) return;
    // Multiplied in once per sample, this factor reaches 1/e after seconds * frequency samples,
    // with a single exp call for the whole buffer.
    double factor = std::exp(-1.0 / (double(seconds) * buffer.frequency));
    double level = 1.0;
    for (float& s : buffer.samples) {
        s *= float(level);
        level *= factor;
    }
}

void AudioSynth::LowPass(SynthBuffer& buffer, float cutoffHertz) {
    if (!(cutoffHertz > 0)) return;
    double dt = 1.0 / buffer.frequency;
    double rc = 1.0 / (kTau * cutoffHertz);
    // The share of the gap to the input closed at each sample: 1000 Hz at 44100 gives about 0.125.
    // A higher cutoff brings it nearer 1, where the output follows the input.
    float alpha = float(dt / (rc + dt));
    float y = 0.0f;
    for (float& s : buffer.samples) {
        y += alpha * (s - y);
        s = y;
    }
}

void AudioSynth::HighPass(SynthBuffer& buffer, float cutoffHertz) {
    if (!(cutoffHertz > 0)) return;
    double dt = 1.0 / buffer.frequency;
    double rc = 1.0 / (kTau * cutoffHertz);
    float alpha = float(rc / (rc + dt));
    float y = 0.0f;
    float previous = 0.0f;
    for (float& s : buffer.samples) {
        // Only changes of the input feed the output, so a constant level dies away by alpha per
        // sample. `previous` must take the input before s is overwritten.
        y = alpha * (y + s - previous);
        previous = s;
        s = y;
    }
}

void AudioSynth::Tremolo(SynthBuffer& buffer, float hertz, float depth) {
    float d = std::clamp(depth, 0.0f, 1.0f);
    for (std::size_t i = 0; i < buffer.samples.size(); ++i) {
        double phase = double(i) * hertz / buffer.frequency;
        // Starts at full level and dips to 1 - d half a period later: depth 0.4 swings between 1
        // and 0.6.
        buffer.samples[i] *= 1.0f - d * 0.5f * (1.0f - float(std::cos(kTau * phase)));
    }
}

void AudioSynth::Gain(SynthBuffer& buffer, float gain) {
    for (float& s : buffer.samples) s *= gain;
}

void AudioSynth::Normalize(SynthBuffer& buffer, float peak) {
    float loudest = 0.0f;
    for (float s : buffer.samples) loudest = std::max(loudest, std::abs(s));
    if (loudest > 0) Gain(buffer, peak / loudest);
}

void AudioSynth::MixInto(SynthBuffer& into, const SynthBuffer& other, float atSeconds, float gain) {
    if (into.frequency != other.frequency) throw std::invalid_argument("mixed sounds must share a sample rate");
    std::size_t offset = Frames(std::max(0.0f, atSeconds), into.frequency);
    // Grows only when needed, with silence: 500 samples placed at offset 800 in a buffer of 1000
    // make it 1300 long.
    if (into.samples.size() < offset + other.samples.size()) into.samples.resize(offset + other.samples.size(), 0.0f);
    for (std::size_t i = 0; i < other.samples.size(); ++i) into.samples[offset + i] += other.samples[i] * gain;
}

SynthBuffer AudioSynth::Concatenate(std::initializer_list<const SynthBuffer*> parts) {
    SynthBuffer out;
    bool first = true;
    for (const SynthBuffer* part : parts) {
        // Null parts are skipped, and the first real one sets the rate for the rest. With no parts
        // the result is empty at the default rate.
        if (!part) continue;
        if (first) out.frequency = part->frequency;
        else if (part->frequency != out.frequency)
            throw std::invalid_argument("joined sounds must share a sample rate");
        first = false;
        out.samples.insert(out.samples.end(), part->samples.begin(), part->samples.end());
    }
    return out;
}

void AudioSynth::MakeLoopable(SynthBuffer& buffer, float seconds) {
    // At most half the buffer, so that the head and the tail being blended do not overlap.
    std::size_t fade = std::min(Frames(seconds, buffer.frequency), buffer.samples.size() / 2);
    if (fade == 0) return;
    // The tail fades into the head: played in a loop, the seam is the tail's crossfade.
    std::size_t n = buffer.samples.size();
    for (std::size_t i = 0; i < fade; ++i) {
        // With 10 samples and a fade of 4, sample 0 becomes old sample 6 and the buffer is cut
        // after sample 5, so the wrap from 5 to 0 continues the original sound. The loop ends up
        // shorter by the fade.
        float t = float(i) / float(fade);
        buffer.samples[i] = buffer.samples[i] * t + buffer.samples[n - fade + i] * (1.0f - t);
    }
    buffer.samples.resize(n - fade);
}

Ref<AudioClip> AudioSynth::ToClip(std::string name, const SynthBuffer& buffer) {
    std::vector<float> samples(buffer.samples.size());
    std::transform(buffer.samples.begin(), buffer.samples.end(), samples.begin(),
                   [](float s) { return std::clamp(s, -1.0f, 1.0f); });
    return AudioClip::Create(std::move(name), samples, 1, buffer.frequency);
}

}  // namespace engine
