// Clips from samples and WAV files, and the synthesiser that makes the app's sounds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "engine/audio/audio_clip.hpp"
#include "engine/audio/audio_synth.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using engine::AudioClip;
using engine::AudioSynth;
using engine::SynthBuffer;
using engine::Waveform;

// Upward zero crossings per second: the pitch of a plain tone.
float Hertz(const SynthBuffer& buffer) {
    int crossings = 0;
    // Starts at 1 because each step looks at a pair of neighbours. A tone that begins at zero does
    // not count its first rise: 220 Hz for 0.5 s has 110 cycles and may give 109 crossings, or 218
    // Hz, which the tolerances in the tests allow for.
    for (std::size_t i = 1; i < buffer.samples.size(); ++i)
        if (buffer.samples[i - 1] < 0 && buffer.samples[i] >= 0) ++crossings;
    return float(crossings) / buffer.Duration();
}

// Largest distance from zero on either side; an empty buffer gives 0.
float Peak(const SynthBuffer& buffer) {
    float peak = 0;
    for (float s : buffer.samples) peak = std::max(peak, std::abs(s));
    return peak;
}

// Builds a 16-bit PCM file with a 44-byte header, samples interleaved by channel. Numbers are
// copied straight from memory, so the file is right only on a little-endian machine, the byte
// order WAV uses.
void WriteWav(const std::string& path, int channels, int rate, const std::vector<std::int16_t>& samples) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    std::uint32_t bytes = std::uint32_t(samples.size() * 2);
    out.write("RIFF", 4);
    // The RIFF size leaves out the first 8 bytes of the file: 44 - 8 = 36, plus the sample data.
    // Six samples are 12 bytes, so the field holds 48.
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(std::uint16_t(channels));
    u32(std::uint32_t(rate));
    // Bytes per second, then bytes per frame: stereo at 22050 Hz gives 88200 and 4.
    u32(std::uint32_t(rate * channels * 2));
    u16(std::uint16_t(channels * 2));
    u16(16);
    out.write("data", 4);
    u32(bytes);
    out.write(reinterpret_cast<const char*>(samples.data()), std::streamsize(bytes));
}

TEST(AudioClipTest, RejectsSamplesItCannotPlay) {
    std::vector<float> three(3, 0.0f);
    struct Case {
        const char* name;
        int channels;
        int rate;
    };
    // Three samples make one and a half stereo frames, so the last case fails on its length
    // although its channel count and rate are acceptable.
    for (const Case& c : {Case{"no channels", 0, 44100}, Case{"six channels", 6, 44100},
                          Case{"too slow a rate", 1, 4000}, Case{"half a stereo frame", 2, 44100}}) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(AudioClip::Create("Bad", three, c.channels, c.rate), std::invalid_argument);
    }
    // The same three samples pass as mono at 8000 Hz: 3 / 8000 = 0.000375 s.
    auto clip = AudioClip::Create("Good", three, 1, 8000);
    EXPECT_NEAR(clip->Length(), 3.0f / 8000.0f, 1e-7f);
}

TEST(AudioClipTest, ReadsAWavFileAndReportsOnesItCannotRead) {
    support::TempFolder folder;
    std::string path = folder.Path().string() + "/beep.wav";
    WriteWav(path, 2, 22050, {0, 0, 16384, -16384, 32767, -32768});
    auto clip = AudioClip::LoadWav(path);
    EXPECT_EQ(clip->Name(), "beep");
    EXPECT_EQ(clip->Channels(), 2);
    EXPECT_EQ(clip->Frequency(), 22050);
    // SampleCount counts frames, while Samples() is indexed by single values: six values in two
    // channels are three frames, and index 2 is the left value of the second frame. 16384 of 32768
    // reads as 0.5.
    ASSERT_EQ(clip->SampleCount(), 3u);
    EXPECT_NEAR(clip->Samples()[2], 0.5f, 1e-3f);
    EXPECT_NEAR(clip->Samples()[3], -0.5f, 1e-3f);
    EXPECT_NEAR(clip->Samples()[5], -1.0f, 1e-3f);

    EXPECT_THROW(AudioClip::LoadWav(folder.Path().string() + "/missing.wav"), engine::AudioError);
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the loader opens it.
    std::ofstream(folder.Path().string() + "/text.wav") << "not a sound";
    EXPECT_THROW(AudioClip::LoadWav(folder.Path().string() + "/text.wav"), engine::AudioError);
}

TEST(AudioSynthTest, TonesAndSweepsHaveTheirPitchLengthAndLoudness) {
    struct Case {
        const char* name;
        Waveform waveform;
    };
    for (const Case& c : {Case{"sine", Waveform::Sine}, Case{"square", Waveform::Square},
                          Case{"triangle", Waveform::Triangle}, Case{"sawtooth", Waveform::Sawtooth}}) {
        SCOPED_TRACE(c.name);
        SynthBuffer tone = AudioSynth::Tone(220.0f, 0.5f, c.waveform, 0.4f);
        EXPECT_EQ(tone.samples.size(), 22050u);
        EXPECT_NEAR(Hertz(tone), 220.0f, 4.0f);
        EXPECT_NEAR(Peak(tone), 0.4f, 0.01f);
    }
    SynthBuffer sweep = AudioSynth::Sweep(100.0f, 400.0f, 1.0f);
    // 4410 samples are 0.1 s at 44100 Hz. The expected pitches fit a sweep by equal ratios:
    // halfway through the first tenth 100 * 4^0.05 is about 107 Hz, halfway through the last 400 /
    // 4^0.05 is about 373 Hz. Over 0.1 s the count moves in steps of 10 Hz, hence the wide
    // tolerances.
    SynthBuffer start{std::vector<float>(sweep.samples.begin(), sweep.samples.begin() + 4410), 44100};
    SynthBuffer end{std::vector<float>(sweep.samples.end() - 4410, sweep.samples.end()), 44100};
    EXPECT_NEAR(Hertz(start), 107.0f, 15.0f);
    EXPECT_NEAR(Hertz(end), 373.0f, 30.0f);
}

TEST(AudioSynthTest, NoiseIsTheSameForTheSameSeed) {
    SynthBuffer a = AudioSynth::Noise(0.1f, engine::NoiseColor::White, 0.5f, 7);
    SynthBuffer b = AudioSynth::Noise(0.1f, engine::NoiseColor::White, 0.5f, 7);
    SynthBuffer c = AudioSynth::Noise(0.1f, engine::NoiseColor::White, 0.5f, 8);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_NE(a.samples, c.samples);
    EXPECT_LE(Peak(a), 0.5f);
    SynthBuffer brown = AudioSynth::Noise(0.5f, engine::NoiseColor::Brown, 0.5f, 7);
    EXPECT_GT(Peak(brown), 0.05f);
    EXPECT_LE(Peak(brown), 0.5f);
    // Brown noise is mostly low frequencies: it crosses zero far less often than white.
    EXPECT_LT(Hertz(brown) * 10, Hertz(AudioSynth::Noise(0.5f, engine::NoiseColor::White, 0.5f, 7)));
}

TEST(AudioSynthTest, EnvelopesFiltersAndMixingShapeTheSound) {
    SynthBuffer tone = AudioSynth::Tone(440.0f, 1.0f, Waveform::Square, 1.0f);
    AudioSynth::ApplyEnvelope(tone, {0.1f, 0.1f, 0.5f, 0.2f});
    // A full-scale square wave has magnitude 1 throughout, so the absolute sample is the envelope
    // itself. The release takes the last 0.2 s, from 0.8 s on, falling from 0.5; at 0.9 s it
    // stands at 0.25.
    auto at = [&](float seconds) { return std::abs(tone.samples[std::size_t(seconds * 44100)]); };
    EXPECT_NEAR(at(0.05f), 0.5f, 0.01f) << "half way up the attack";
    EXPECT_NEAR(at(0.5f), 0.5f, 0.01f) << "sustain";
    EXPECT_NEAR(at(0.9f), 0.25f, 0.01f) << "half way down the release";
    EXPECT_NEAR(std::abs(tone.samples.back()), 0.0f, 0.01f);

    SynthBuffer low = AudioSynth::Tone(4000.0f, 0.2f, Waveform::Sine, 1.0f);
    AudioSynth::LowPass(low, 400.0f);
    EXPECT_LT(Peak(low), 0.2f) << "a tone ten times the cut-off loses most of its level";
    SynthBuffer high = AudioSynth::Tone(40.0f, 0.5f, Waveform::Sine, 1.0f);
    AudioSynth::HighPass(high, 400.0f);
    EXPECT_LT(Peak(high), 0.15f);

    SynthBuffer mix = AudioSynth::Silence(0.1f);
    // A 0.2 s tone placed at 0.05 s ends at 0.25 s, beyond the 0.1 s of silence it is mixed into.
    AudioSynth::MixInto(mix, AudioSynth::Tone(440.0f, 0.2f), 0.05f, 2.0f);
    EXPECT_NEAR(mix.Duration(), 0.25f, 1e-4f) << "grows to hold what is mixed in";
    EXPECT_NEAR(Peak(mix), 1.0f, 0.01f);
    AudioSynth::Normalize(mix, 0.5f);
    EXPECT_NEAR(Peak(mix), 0.5f, 1e-4f);
    // The two buffers differ in sample rate, which is refused rather than converted.
    EXPECT_THROW(AudioSynth::MixInto(mix, AudioSynth::Silence(0.1f, 22050), 0.0f), std::invalid_argument);

    SynthBuffer joined = AudioSynth::Concatenate({&mix, &low});
    EXPECT_EQ(joined.samples.size(), mix.samples.size() + low.samples.size());

    SynthBuffer loop = AudioSynth::Tone(100.0f, 1.0f);
    // The 0.1 s given for the seam is taken off the length: 44100 - 4410 = 39690 samples remain.
    AudioSynth::MakeLoopable(loop, 0.1f);
    EXPECT_EQ(loop.samples.size(), 44100u - 4410u);
    // The seam: the last sample runs on into the first without a jump.
    EXPECT_LT(std::abs(loop.samples.front() - loop.samples.back()), 0.05f);

    // The tone asks for three times full scale; the clip must hold it to 1.
    auto clip = AudioSynth::ToClip("Horn", AudioSynth::Tone(440.0f, 0.5f, Waveform::Square, 3.0f));
    EXPECT_EQ(clip->Channels(), 1);
    EXPECT_NEAR(clip->Length(), 0.5f, 1e-4f);
    EXPECT_FLOAT_EQ(clip->Samples()[0], 1.0f) << "clamped to full scale";
}

}  // namespace
