/*
 * Encodes noisy pictures to JPEG in memory, decodes them through JpegBandDecoder and compares the
 * results byte for byte. Each parameterised case first decodes with the thread count set to 1,
 * checks that result against DecodeImageInto at full scale or by its size when scaled down, and
 * then repeats the decode with 2, 5 and 16 threads. Two more tests cover damaged files and a
 * listener that throws. The thread count is set through a static call and outlives a test, so the
 * tests change it only through the Threads guard.
 */
#include "engine/io/jpeg_band_decoder.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "engine/async/worker_pool.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/io/io_error.hpp"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Noisy colour over gradients: the chroma changes from block to block, so a band whose edge rows
// were upsampled without their real neighbours differs from the whole decode.
Bytes NoisyPicture(int width, int height, int channels, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-60, 60);
    Bytes pixels(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    std::size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // The first channel ramps from left to right, the second from top to bottom: at
                // width 512, x = 256 gives 255 * 256 / 512 = 127. The noise can push a value to
                // -60 or above 255, so it is clamped before the cast, which would otherwise wrap.
                const int base = c == 0 ? 255 * x / width : c == 1 ? 255 * y / height : 128;
                pixels[i++] = std::uint8_t(std::clamp(base + noise(random), 0, 255));
            }
        }
    }
    return pixels;
}

// Sets the threads bands may use for one test.
struct Threads {
    explicit Threads(unsigned count) { engine::WorkerPool::SetThreadCount(count); }
    // Runs on an early return from an ASSERT as well, so a count never leaks into the next test.
    // It sets 0 and not the earlier count, so guards must not be nested.
    ~Threads() { engine::WorkerPool::SetThreadCount(0); }
};

// Decodes and records which rows were announced, each must be announced once.
Bytes DecodeAll(const engine::JpegBandDecoder& decoder, int channels, int scale, bool flip) {
    const int width = decoder.ScaledWidth(scale), height = decoder.ScaledHeight(scale);
    Bytes out(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    std::mutex mutex;
    std::vector<int> announced(std::size_t(height), 0);
    // Bands may announce rows from several threads at once, hence the lock. The at() turns a row
    // outside the picture into an exception instead of a write past the vector.
    decoder.Decode(channels, scale, out, flip, [&](int first, int count) {
        std::lock_guard lock(mutex);
        for (int row = first; row < first + count; ++row) ++announced.at(std::size_t(row));
    });
    // A count of 0 is a row never announced, 2 a row announced twice. Reading without the lock
    // relies on no listener call outliving Decode.
    for (int row = 0; row < height; ++row) EXPECT_EQ(announced[std::size_t(row)], 1) << "row " << row;
    return out;
}

// The file is encoded with fileChannels and decoded to channels, and the two may differ: a grey
// file (1) can be asked for as RGB (3). The splittable field is the expected answer of
// IsSplittable.
struct BandCase {
    const char* name;
    int width, height, fileChannels;
    int restartRows;  // 0: no restart markers
    int channels, scale;
    bool flip;
    bool splittable;
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << c.name; }

class JpegBands : public ::testing::TestWithParam<BandCase> {};

TEST_P(JpegBands, GiveTheWholeDecodeByteForByte) {
    const BandCase& c = GetParam();
    const Bytes pixels = NoisyPicture(c.width, c.height, c.fileChannels, 5);
    const Bytes jpeg = engine::EncodeJpeg(pixels.data(), c.width, c.height, c.fileChannels, 90, c.restartRows);
    const engine::JpegBandDecoder decoder(jpeg);
    EXPECT_EQ(decoder.Width(), c.width);
    EXPECT_EQ(decoder.Height(), c.height);
    EXPECT_EQ(decoder.IsSplittable(), c.splittable);

    // One thread decodes the file in one piece, as libjpeg does.
    Bytes whole;
    {
        // The inner scope ends this guard before the loop below sets its own counts.
        Threads one(1);
        whole = DecodeAll(decoder, c.channels, c.scale, c.flip);
    }
    if (c.scale == 1) {
        Bytes reference(whole.size());
        engine::DecodeImageInto(jpeg, c.channels, reference, c.flip);
        ASSERT_EQ(whole, reference) << "the one-piece decode differs from DecodeImage";
    } else {
        // Scaled sizes round up: 601 x 299 at scale 8 gives 608 / 8 = 76 by 306 / 8 = 38 pixels.
        EXPECT_EQ(whole.size(), std::size_t((c.width + c.scale - 1) / c.scale) *
                                    std::size_t((c.height + c.scale - 1) / c.scale) * std::size_t(c.channels));
    }
    // Files that cannot be split run through this loop too: more threads must not change their
    // bytes either.
    for (unsigned threads : {2u, 5u, 16u}) {
        Threads many(threads);
        const Bytes banded = DecodeAll(decoder, c.channels, c.scale, c.flip);
        ASSERT_EQ(banded.size(), whole.size());
        std::size_t rowBytes = std::size_t(decoder.ScaledWidth(c.scale)) * std::size_t(c.channels);
        // Compared byte by byte so that a failure can name the row: with 333 pixels of 4 channels
        // a row is 1332 bytes, and byte 2700 lies in row 2.
        for (std::size_t at = 0; at < whole.size(); ++at) {
            ASSERT_EQ(banded[at], whole[at]) << threads << " threads, first difference in row " << at / rowBytes;
        }
    }
}

// The names become test names, so they must be unique and free of spaces and punctuation. Pictures
// without restart markers, and the one only 12 rows high, are expected not to split but must still
// decode.
INSTANTIATE_TEST_SUITE_P(
    Files, JpegBands,
    ::testing::Values(
        BandCase{"RestartEveryRowRgb", 512, 256, 3, 1, 3, 1, false, true},
        BandCase{"OddSizeRgbaBottomUp", 333, 203, 3, 1, 4, 1, true, true},
        BandCase{"RestartEveryThirdRow", 400, 300, 3, 3, 3, 1, false, true},
        BandCase{"GreyFile", 250, 190, 1, 2, 1, 1, false, true},
        BandCase{"GreyFileAsRgb", 250, 190, 1, 1, 3, 1, true, true},
        BandCase{"QuarterScale", 600, 300, 3, 1, 3, 4, true, true},
        BandCase{"EighthScaleOddSize", 601, 299, 3, 1, 3, 8, false, true},
        BandCase{"NoRestartMarkers", 320, 160, 3, 0, 3, 1, false, false},
        BandCase{"NoRestartMarkersScaled", 320, 160, 3, 0, 3, 2, false, false},
        BandCase{"OneRowOfBlocks", 300, 12, 3, 1, 3, 1, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JpegBands, DamagedFilesFailClearly) {
    const Bytes pixels = NoisyPicture(512, 256, 3, 9);
    const Bytes jpeg = engine::EncodeJpeg(pixels.data(), 512, 256, 3, 90, 1);
    Bytes out(512 * 256 * 3);
    struct Damage {
        const char* name;
        Bytes bytes;
    };
    Bytes truncated(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() * 3 / 5));
    Bytes wrongMarker = jpeg;
    // The first restart marker renumbered out of turn: the bands can no longer be told apart.
    for (std::size_t i = 2; i + 1 < wrongMarker.size(); ++i) {
        // Restart markers count from 0xD0 to 0xD7 and start over, so 0xD3 in first place breaks
        // the sequence. If no marker were found the copy would stay intact and the checks below
        // would fail.
        if (wrongMarker[i] == 0xFF && wrongMarker[i + 1] == 0xD0) {
            wrongMarker[i + 1] = 0xD3;
            break;
        }
    }
    Bytes noEnd(jpeg.begin(), jpeg.end() - 2);
    for (const Damage& damage : {Damage{"truncated", truncated}, Damage{"wrong restart marker", wrongMarker}}) {
        for (unsigned threads : {1u, 4u}) {
            Threads count(threads);
            // Construction has to succeed on these files: the damage shows as IsSplittable being
            // false and as an ImageError from Decode.
            const engine::JpegBandDecoder decoder(damage.bytes);
            EXPECT_FALSE(decoder.IsSplittable()) << damage.name;
            EXPECT_THROW(decoder.Decode(3, 1, out, false), engine::ImageError) << damage.name << ", " << threads;
        }
    }
    // Without its end marker every row is there, but the file is still cut short: the same
    // verdict as DecodeImage's.
    Threads count(4);
    EXPECT_THROW(engine::DecodeImage(noEnd), engine::ImageError);
    EXPECT_THROW(engine::JpegBandDecoder(noEnd).Decode(3, 1, out, false), engine::ImageError);
    EXPECT_THROW(engine::JpegBandDecoder(Bytes(jpeg.begin(), jpeg.begin() + 100)).Decode(3, 1, out, false),
                 engine::ImageError);
    // No Decode call here: three bytes are too few even for the constructor.
    EXPECT_THROW(engine::JpegBandDecoder(Bytes{0xFF, 0xD8, 0xFF}), engine::ImageError);
    const engine::JpegBandDecoder decoder(jpeg);
    // Wrong arguments on an intact file are reported as std::invalid_argument, not as ImageError.
    // The last call needs 512 * 256 * 4 = 524288 bytes and the buffer holds 393216.
    EXPECT_THROW(decoder.Decode(3, 3, out, false), std::invalid_argument);
    EXPECT_THROW(decoder.Decode(2, 1, out, false), std::invalid_argument);
    EXPECT_THROW(decoder.Decode(4, 1, out, false), std::invalid_argument) << "buffer too small";
}

TEST(JpegBands, AThrowingListenerStopsTheDecode) {
    const Bytes pixels = NoisyPicture(512, 512, 3, 3);
    const Bytes jpeg = engine::EncodeJpeg(pixels.data(), 512, 512, 3, 90, 1);
    const engine::JpegBandDecoder decoder(jpeg);
    Bytes out(512 * 512 * 3);
    for (unsigned threads : {1u, 4u}) {
        Threads count(threads);
        std::mutex mutex;
        int calls = 0;
        // The listener's exception must reach the caller of Decode even when the band that raised
        // it ran on another thread.
        EXPECT_THROW(decoder.Decode(3, 1, out, false,
                                    [&](int, int) {
                                        std::lock_guard lock(mutex);
                                        ++calls;
                                        throw std::runtime_error("stop");
                                    }),
                     std::runtime_error);
        // One failing call per band under way at most; the bands not begun are skipped.
        EXPECT_LE(calls, int(threads)) << threads << " threads";
    }
}

}  // namespace
