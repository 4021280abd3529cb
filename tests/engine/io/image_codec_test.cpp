/*
 * Sends generated pictures through the PNG and JPEG encoders and back, then feeds the decoders
 * damaged files. Pattern serves the lossless comparisons and Gradient the lossy ones, where a
 * smooth picture keeps the error small. Damaged input starts mostly as a sound encoded file that
 * is cut or patched at an offset found by ChunkData or FindSof. Two kinds of failure are kept
 * apart: a wrong argument raises std::invalid_argument, while bad file contents raise ImageError.
 * With stb available, a second decoder also reads the PNG output, so an error shared by the
 * engine's encoder and decoder still shows.
 */
#include <algorithm>
#include "engine/io/image_codec.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>

#include "engine/io/io_error.hpp"

#ifdef VELLACOR_HAVE_STB
#include <stb_image.h>
#endif

namespace {

using engine::DecodedImage;
using engine::ImageError;
using engine::ImageFileType;
using Bytes = std::vector<std::uint8_t>;

// A picture whose every channel differs from its neighbours, so that swapped channels, rows or
// offsets all show.
Bytes Pattern(int width, int height, int channels) {
    Bytes pixels(static_cast<std::size_t>(width * height * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Steps of 7 per column, 13 per row and 61 per channel are cut to 8 bits: x = 36,
                // y = 22, c = 3 gives 721, stored as 721 - 512 = 209.
                pixels[static_cast<std::size_t>((y * width + x) * channels + c)] =
                    static_cast<std::uint8_t>(x * 7 + y * 13 + c * 61);
            }
        }
    }
    return pixels;
}

// Smooth enough that JPEG keeps it close.
Bytes Gradient(int width, int height, int channels) {
    Bytes pixels(static_cast<std::size_t>(width * height * channels));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // Red ramps with x, green with y, and blue and alpha are flat at 130 and 131. The
                // last column of a 64 pixel row gets 63 * 255 / 64 = 251, and as x stays below
                // width the cast never wraps.
                int value = c == 0 ? x * 255 / width : c == 1 ? y * 255 / height : 128 + c;
                pixels[static_cast<std::size_t>((y * width + x) * channels + c)] =
                    static_cast<std::uint8_t>(value);
            }
        }
    }
    return pixels;
}

// --- PNG round trips -----------------------------------------------------------------------

struct PngCase {
    const char* name;
    int fileChannels;      // channels given to EncodePng
    int defaultChannels;   // what DecodeImage(…, 0) gives
};

class PngRoundTrip : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngRoundTrip, GivesBackEveryByte) {
    const PngCase& c = GetParam();
    const int width = 37, height = 23;  // odd sizes catch stride mistakes
    Bytes pixels = Pattern(width, height, c.fileChannels);
    Bytes png = engine::EncodePng(pixels.data(), width, height, c.fileChannels);
    EXPECT_EQ(engine::DetectImageType(png), ImageFileType::Png);

    // The info reports the channels a default decode will give and not those in the file: a grey
    // PNG says 3, grey with alpha says 4.
    engine::ImageInfo info = engine::ReadImageInfo(png);
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(info.channels, c.defaultChannels);
    EXPECT_EQ(info.type, ImageFileType::Png);

    DecodedImage image = engine::DecodeImage(png);
    ASSERT_EQ(image.channels, c.defaultChannels);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(width * height * c.defaultChannels));
    // Expand the source the way the decoder must: grey to RGB, grey+alpha to RGBA.
    for (int i = 0; i < width * height; ++i) {
        const std::uint8_t* in = &pixels[static_cast<std::size_t>(i * c.fileChannels)];
        const std::uint8_t* out = &image.pixels[static_cast<std::size_t>(i * image.channels)];
        for (int k = 0; k < image.channels; ++k) {
            // Colour files compare channel by channel. Otherwise k = 0 to 2 repeat the grey
            // sample, and k = 3 is reached just for grey with alpha, where in[1] exists.
            std::uint8_t expected = c.fileChannels >= 3 ? in[k] : (k < 3 ? in[0] : in[1]);
            ASSERT_EQ(out[k], expected) << "pixel " << i << " channel " << k;
        }
    }
    if (c.fileChannels == 1) {
        EXPECT_EQ(engine::DecodeImage(png, 1).pixels, pixels);
    }
    // A store kept bottom row first (a texture) encodes to the very same file.
    const std::size_t row = std::size_t(width) * std::size_t(c.fileChannels);
    Bytes bottomUp(pixels.size());
    for (int y = 0; y < height; ++y) {
        std::copy_n(pixels.data() + std::size_t(height - 1 - y) * row, row, bottomUp.data() + std::size_t(y) * row);
    }
    EXPECT_EQ(engine::EncodePngBottomRowFirst(bottomUp.data(), width, height, c.fileChannels), png);
#ifdef VELLACOR_HAVE_STB
    int w = 0, h = 0, n = 0;
    // stb is told to return the file's own channel count, so its buffer has the layout of the
    // source and one memcmp covers the whole picture. The buffer belongs to stb and goes back
    // through stbi_image_free.
    std::uint8_t* decoded = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h,
                                                  &n, c.fileChannels);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    EXPECT_EQ(0, std::memcmp(decoded, pixels.data(), pixels.size()));
    stbi_image_free(decoded);
#endif
}

INSTANTIATE_TEST_SUITE_P(Channels, PngRoundTrip,
                         ::testing::Values(PngCase{"Grey", 1, 3}, PngCase{"GreyAlpha", 2, 4},
                                           PngCase{"Rgb", 3, 3}, PngCase{"Rgba", 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Png16, KeepsEverySampleAndWritesThemBigEndian) {
    const int width = 19, height = 11;
    std::vector<std::uint16_t> grey(static_cast<std::size_t>(width * height));
    // The largest sample is 208 * 311 + 7 = 64695, so the ramp does not wrap. Of the values set
    // below, 0x1234 and 0x0001 have unequal bytes and would come back as 0x3412 and 0x0100 if
    // swapped.
    for (std::size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<std::uint16_t>(i * 311 + 7);
    grey[0] = 0x1234;
    grey[1] = 0xffff;
    grey[2] = 0x0001;
    Bytes png = engine::EncodePng16(grey.data(), width, height);

    engine::DecodedImage16 back = engine::DecodePng16(png);
    EXPECT_EQ(back.width, width);
    EXPECT_EQ(back.height, height);
    EXPECT_EQ(back.pixels, grey);

    // The 8-bit decode keeps the high byte (within rounding).
    DecodedImage eight = engine::DecodeImage(png, 1);
    for (std::size_t i = 0; i < grey.size(); ++i) {
        // 257 is 65535 / 255, the ratio of the two full scales. 0x1234 is 4660, and 4660 / 257 =
        // 18.13 against a high byte of 18, so a tolerance of 1 accepts truncation and rounding
        // alike.
        ASSERT_NEAR(eight.pixels[i], grey[i] / 257.0, 1.0) << i;
    }
#ifdef VELLACOR_HAVE_STB
    int w = 0, h = 0, n = 0;
    std::uint16_t* decoded =
        stbi_load_16_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &n, 1);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    EXPECT_EQ(decoded[0], 0x1234);
    EXPECT_EQ(0, std::memcmp(decoded, grey.data(), grey.size() * 2));
    stbi_image_free(decoded);
#endif
}

TEST(Png16, WidensEightBitFiles) {
    const std::uint8_t grey[] = {0, 1, 128, 255};
    engine::DecodedImage16 back = engine::DecodePng16(engine::EncodePng(grey, 2, 2, 1));
    // Widening multiplies by 257, which repeats the byte: 128 becomes 0x8080 = 32896 and 255
    // becomes 65535, so black and white stay at the ends of the range.
    EXPECT_EQ(back.pixels, (std::vector<std::uint16_t>{0, 257, 128 * 257, 65535}));
    Bytes jpeg = engine::EncodeJpeg(grey, 2, 2, 1);
    EXPECT_THROW(engine::DecodePng16(jpeg), ImageError);
}

// --- channel conversion on decode ----------------------------------------------------------

TEST(ChannelConversion, ForcesRgbRgbaOrGrey) {
    const std::uint8_t rgba[] = {10, 20, 30, 40, 200, 100, 50, 0};  // two pixels
    Bytes png = engine::EncodePng(rgba, 2, 1, 4);
    // The second pixel has alpha 0 and still keeps 200, 100, 50: dropping alpha does not blend or
    // premultiply the colour.
    EXPECT_EQ(engine::DecodeImage(png, 3).pixels, (Bytes{10, 20, 30, 200, 100, 50}));
    EXPECT_EQ(engine::DecodeImage(png, 4).pixels, Bytes(std::begin(rgba), std::end(rgba)));
    // Rec. 601 luma: 0.299 R + 0.587 G + 0.114 B.
    DecodedImage grey = engine::DecodeImage(png, 1);
    ASSERT_EQ(grey.pixels.size(), 2u);
    EXPECT_NEAR(grey.pixels[0], 0.299 * 10 + 0.587 * 20 + 0.114 * 30, 1.0);
    EXPECT_NEAR(grey.pixels[1], 0.299 * 200 + 0.587 * 100 + 0.114 * 50, 1.0);

    const std::uint8_t rgb[] = {1, 2, 3, 4, 5, 6};
    Bytes opaque = engine::EncodePng(rgb, 1, 2, 3);
    EXPECT_EQ(engine::DecodeImage(opaque, 4).pixels, (Bytes{1, 2, 3, 255, 4, 5, 6, 255}));

    // A channel count of 2 or 5 is the caller's mistake, so it raises invalid_argument and not
    // ImageError, the file itself being sound.
    EXPECT_THROW(engine::DecodeImage(png, 2), std::invalid_argument);
    EXPECT_THROW(engine::DecodeImage(png, 5), std::invalid_argument);
}

TEST(ChannelConversion, GreyJpegGivesRgbByDefault) {
    Bytes grey = Gradient(16, 16, 1);
    Bytes jpeg = engine::EncodeJpeg(grey.data(), 16, 16, 1, 95);
    EXPECT_EQ(engine::ReadImageInfo(jpeg).channels, 3);
    DecodedImage image = engine::DecodeImage(jpeg);
    ASSERT_EQ(image.channels, 3);
    for (std::size_t i = 0; i < 16 * 16; ++i) {
        // The channels must match exactly although JPEG is lossy, because one decoded grey sample
        // fills the three.
        ASSERT_EQ(image.pixels[i * 3], image.pixels[i * 3 + 1]);
        ASSERT_EQ(image.pixels[i * 3], image.pixels[i * 3 + 2]);
    }
}

// --- JPEG round trips ----------------------------------------------------------------------

struct JpegCase {
    const char* name;
    int channels;         // given to EncodeJpeg
    int decodeChannels;   // asked of DecodeImage
};

class JpegRoundTrip : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegRoundTrip, StaysCloseToTheSource) {
    const JpegCase& c = GetParam();
    const int width = 64, height = 48;
    Bytes pixels = Gradient(width, height, c.channels);
    Bytes jpeg = engine::EncodeJpeg(pixels.data(), width, height, c.channels, 92);
    EXPECT_EQ(engine::DetectImageType(jpeg), ImageFileType::Jpeg);
    DecodedImage image = engine::DecodeImage(jpeg, c.decodeChannels);
    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    ASSERT_EQ(image.channels, c.decodeChannels);
    const int compared = std::min(c.channels, 3);
    double total = 0;
    int worst = 0;
    for (int i = 0; i < width * height; ++i) {
        for (int k = 0; k < compared; ++k) {
            int diff = std::abs(int(pixels[static_cast<std::size_t>(i * c.channels + k)]) -
                                int(image.pixels[static_cast<std::size_t>(i * c.decodeChannels + k)]));
            total += diff;
            worst = std::max(worst, diff);
        }
        if (c.decodeChannels == 4) {
            ASSERT_EQ(image.pixels[static_cast<std::size_t>(i * 4 + 3)], 255);  // alpha is dropped
        }
    }
    // The mean catches a general drift and the worst value a local one: a single sample off by 255
    // moves the mean of 9216 RGB samples by less than 0.03.
    EXPECT_LT(total / (width * height * compared), 2.0);
    EXPECT_LT(worst, 16);
}

INSTANTIATE_TEST_SUITE_P(Channels, JpegRoundTrip,
                         ::testing::Values(JpegCase{"Grey", 1, 1}, JpegCase{"Rgb", 3, 3},
                                           JpegCase{"RgbToRgba", 3, 4},
                                           JpegCase{"RgbaDropsAlpha", 4, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Encoders, SettingsChangeTheSizeAndAreChecked) {
    // A fixed seed gives the same noise on each run. Noise has detail that quantisation removes,
    // so the quality setting shows clearly in the file size.
    std::mt19937 random(5);
    Bytes noise(128 * 128 * 3);
    for (auto& v : noise) v = static_cast<std::uint8_t>(random());
    EXPECT_GT(engine::EncodeJpeg(noise.data(), 128, 128, 3, 95).size(),
              engine::EncodeJpeg(noise.data(), 128, 128, 3, 30).size());
    EXPECT_THROW(engine::EncodeJpeg(noise.data(), 128, 128, 3, 0), std::invalid_argument);
    EXPECT_THROW(engine::EncodeJpeg(noise.data(), 128, 128, 3, 101), std::invalid_argument);
    EXPECT_THROW(engine::EncodeJpeg(noise.data(), 128, 128, 2), std::invalid_argument);
    EXPECT_THROW(engine::EncodeJpeg(nullptr, 128, 128, 3), std::invalid_argument);
    EXPECT_THROW(engine::EncodePng(noise.data(), 0, 128, 3), std::invalid_argument);
    EXPECT_THROW(engine::EncodePng(noise.data(), 128, 128, 5), std::invalid_argument);

    Bytes smooth = Gradient(128, 128, 3);
    Bytes stored = engine::EncodePng(smooth.data(), 128, 128, 3, 0);
    Bytes smallest = engine::EncodePng(smooth.data(), 128, 128, 3, 9);
    // Level 0 stores without compressing, so the file exceeds the 49152 raw bytes by the filter
    // byte on each of the 128 rows plus the block and chunk framing.
    EXPECT_GT(stored.size(), smooth.size());
    EXPECT_LT(smallest.size(), stored.size() / 4);
    EXPECT_EQ(engine::DecodeImage(stored, 3).pixels, smooth);
    EXPECT_EQ(engine::DecodeImage(smallest, 3).pixels, smooth);
    EXPECT_THROW(engine::EncodePng(smooth.data(), 128, 128, 3, 10), std::invalid_argument);
    EXPECT_THROW(engine::EncodePng16(nullptr, 1, 1), std::invalid_argument);
}

// --- decoding into a caller's buffer ---------------------------------------------------------

class DecodeInto : public ::testing::TestWithParam<ImageFileType> {};

TEST_P(DecodeInto, FillsTheBufferAndFlipsOnRequest) {
    const int width = 16, height = 8;
    Bytes pixels = Gradient(width, height, 3);
    Bytes file = GetParam() == ImageFileType::Png ? engine::EncodePng(pixels.data(), width, height, 3)
                                                  : engine::EncodeJpeg(pixels.data(), width, height, 3);
    // Both results come from decoding the same file, so the rows can be compared exactly even for
    // the lossy JPEG.
    DecodedImage upright = engine::DecodeImage(file, 4);
    const std::size_t row = width * 4;
    Bytes flipped(upright.pixels.size() + 5, 0xab);  // a larger buffer is fine; the tail is untouched
    engine::DecodeImageInto(file, 4, flipped, true);
    for (int y = 0; y < height; ++y) {
        ASSERT_EQ(0, std::memcmp(&flipped[y * row], &upright.pixels[(height - 1 - y) * row], row)) << y;
    }
    EXPECT_EQ(flipped.back(), 0xab);

    Bytes small(upright.pixels.size() - 1);
    EXPECT_THROW(engine::DecodeImageInto(file, 4, small), std::invalid_argument);
}

INSTANTIATE_TEST_SUITE_P(Types, DecodeInto,
                         ::testing::Values(ImageFileType::Png, ImageFileType::Jpeg),
                         [](const auto& info) {
                             return info.param == ImageFileType::Png ? "Png" : "Jpeg";
                         });

// --- corrupt, truncated and oversized input --------------------------------------------------

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size) {
    // The CRC that PNG uses over a chunk's type and data: it starts from all ones, works from the
    // low bit up and is inverted at the end.
    std::uint32_t crc = 0xffffffffu;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites four bytes, highest first, and expects at + 4 to lie within the buffer. 16384 is
// 0x4000 and becomes 00 00 40 00.
void PutBigEndian(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

// A PNG whose header claims `width` x `height` (with a sound CRC) over a tiny image stream.
Bytes PngClaiming(std::uint32_t width, std::uint32_t height) {
    const std::uint8_t tiny[] = {1, 2, 3};
    Bytes png = engine::EncodePng(tiny, 1, 1, 3);
    PutBigEndian(png, 16, width);  // signature (8), length (4), "IHDR" (4)
    PutBigEndian(png, 20, height);
    // The CRC covers the type at 12 and the 13 header bytes after it, 17 in all, and is stored at
    // 12 + 17 = 29. Without renewing it the decoder could refuse the file for its checksum and
    // leave the size checks untested.
    PutBigEndian(png, 29, Crc32(&png[12], 17));
    return png;
}

// The offset of a JPEG's SOF0 marker.
std::size_t FindSof(const Bytes& jpeg) {
    // The scan starts after the two-byte start marker, so 0 is free to mean that no SOF0 was
    // found.
    for (std::size_t i = 2; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xff && jpeg[i + 1] == 0xc0) return i;
    }
    return 0;
}

// A small sound JPEG whose header is changed to claim another size. From the marker, SOF0 holds
// two length bytes and a precision byte, then height at 5 and width at 7, the reverse of PNG's
// order. JPEG has no header checksum to renew.
Bytes JpegClaiming(std::uint16_t width, std::uint16_t height) {
    Bytes pixels = Gradient(16, 16, 3);
    Bytes jpeg = engine::EncodeJpeg(pixels.data(), 16, 16, 3);
    std::size_t sof = FindSof(jpeg);
    jpeg[sof + 5] = static_cast<std::uint8_t>(height >> 8);
    jpeg[sof + 6] = static_cast<std::uint8_t>(height);
    jpeg[sof + 7] = static_cast<std::uint8_t>(width >> 8);
    jpeg[sof + 8] = static_cast<std::uint8_t>(width);
    return jpeg;
}

Bytes SamplePng() {
    Bytes pixels = Pattern(64, 64, 3);
    return engine::EncodePng(pixels.data(), 64, 64, 3);
}

Bytes SampleJpeg() {
    std::mt19937 random(9);
    Bytes pixels = Gradient(128, 96, 3);
    // Adds 0 to 15 of noise, which wraps past 255 (253 + 15 becomes 12). The encoder must spend
    // bytes on it, so the file has a longer scan to cut or damage.
    for (auto& v : pixels) v = static_cast<std::uint8_t>(v + random() % 16);
    return engine::EncodeJpeg(pixels.data(), 128, 96, 3);
}

// The offset of the first byte of a PNG chunk's data.
std::size_t ChunkData(const Bytes& png, const char* type) {
    for (std::size_t i = 8; i + 8 <= png.size();) {
        std::uint32_t length = (png[i] << 24) | (png[i + 1] << 16) | (png[i + 2] << 8) | png[i + 3];
        if (std::memcmp(&png[i + 4], type, 4) == 0) return i + 8;
        // Length, type and CRC take 12 bytes beyond the data: IHDR with 13 data bytes moves i from
        // 8 to 33.
        i += 12 + length;
    }
    return 0;
}

struct CorruptCase {
    const char* name;
    // Called inside the test body, so the damaged bytes are built when the case runs and not when
    // the suite is registered.
    std::function<Bytes()> make;
};

class CorruptInput : public ::testing::TestWithParam<CorruptCase> {};

TEST_P(CorruptInput, IsAnImageErrorNeverACrash) {
    Bytes bytes = GetParam().make();
    // An exact-size copy on the heap, so that ASan sees any read past the end.
    std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[bytes.size()]);
    std::copy(bytes.begin(), bytes.end(), exact.get());
    std::span<const std::uint8_t> input(exact.get(), bytes.size());
    EXPECT_THROW(engine::DecodeImage(input), ImageError);
    EXPECT_THROW(engine::DecodeImage(input, 4), ImageError);
    // One MiB is ample for the sample pictures. For the huge headers it is too small, and
    // ImageError is still expected, so the file's limits must be judged before the buffer size.
    Bytes out(1 << 20);
    EXPECT_THROW(engine::DecodeImageInto(input, 1, out), ImageError);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CorruptInput,
    ::testing::Values(
        CorruptCase{"Empty", [] { return Bytes{}; }},
        CorruptCase{"RandomBytes",
                    [] {
                        std::mt19937 random(1);
                        Bytes bytes(4096);
                        for (auto& v : bytes) v = static_cast<std::uint8_t>(random());
                        return bytes;
                    }},
        CorruptCase{"PngSignatureOnly",
                    [] {
                        Bytes png = SamplePng();
                        png.resize(8);
                        return png;
                    }},
        CorruptCase{"PngCutInHalf",
                    [] {
                        Bytes png = SamplePng();
                        png.resize(png.size() / 2);
                        return png;
                    }},
        CorruptCase{"PngCutBeforeImageData",
                    [] {
                        Bytes png = SamplePng();
                        // Cuts just after the IDAT type, so the chunk announces data that is not
                        // there.
                        png.resize(ChunkData(png, "IDAT"));
                        return png;
                    }},
        CorruptCase{"PngBadHeaderCrc",
                    [] {
                        Bytes png = SamplePng();
                        png[29] ^= 0x01;
                        return png;
                    }},
        CorruptCase{"PngBadImageDataCrc",
                    [] {
                        Bytes png = SamplePng();
                        // Past the two-byte zlib header, a flipped bit in the compressed data
                        // leaves the stored CRC out of date.
                        png[ChunkData(png, "IDAT") + 10] ^= 0x40;
                        return png;
                    }},
        CorruptCase{"PngZeroWidth", [] { return PngClaiming(0, 16); }},
        CorruptCase{"PngHugeHeader", [] { return PngClaiming(100000, 100000); }},
        CorruptCase{"PngTooManyPixels", [] { return PngClaiming(32768, 16385); }},
        CorruptCase{"JpegSignatureOnly", [] { return Bytes{0xff, 0xd8, 0xff}; }},
        CorruptCase{"JpegCutInHalf",
                    [] {
                        Bytes jpeg = SampleJpeg();
                        jpeg.resize(jpeg.size() / 2);
                        return jpeg;
                    }},
        CorruptCase{"JpegEndMarkerInTheMiddle",
                    [] {
                        Bytes jpeg = SampleJpeg();
                        // FF D9 ends the picture early while the file keeps its length, so a check
                        // on the size alone would not notice.
                        jpeg[jpeg.size() / 2] = 0xff;
                        jpeg[jpeg.size() / 2 + 1] = 0xd9;
                        return jpeg;
                    }},
        CorruptCase{"JpegCutInHeader",
                    [] {
                        Bytes jpeg = SampleJpeg();
                        // Keeps the marker and its length field but loses the precision and
                        // dimensions.
                        jpeg.resize(FindSof(jpeg) + 4);
                        return jpeg;
                    }},
        CorruptCase{"JpegHugeHeader", [] { return JpegClaiming(65535, 65535); }},
        CorruptCase{"JpegZeroHeight", [] { return JpegClaiming(16, 0); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageLimits, AcceptAPanoramaOfSixteenThousandPixelsAcross) {
    // Reading the info needs just the header, so a file holding a 1x1 stream can stand for
    // 16384x8192.
    engine::ImageInfo png = engine::ReadImageInfo(PngClaiming(16384, 8192));
    EXPECT_EQ(png.width, 16384);
    EXPECT_EQ(png.height, 8192);
    engine::ImageInfo jpeg = engine::ReadImageInfo(JpegClaiming(16384, 8192));
    EXPECT_EQ(jpeg.width, 16384);
    EXPECT_EQ(jpeg.height, 8192);
    // 40000 x 10 is 400000 pixels, far below the panorama's 134217728, so this refusal concerns
    // the side length and not the pixel count.
    EXPECT_THROW(engine::ReadImageInfo(PngClaiming(40000, 10)), ImageError);
}

TEST(DetectImageType, GoesBySignature) {
    EXPECT_EQ(engine::DetectImageType(Bytes{0xff, 0xd8, 0xff, 0xe0}), ImageFileType::Jpeg);
    EXPECT_EQ(engine::DetectImageType(Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'}),
              ImageFileType::Png);
    // The full eight signature bytes are needed: the first four alone give Unknown.
    EXPECT_EQ(engine::DetectImageType(Bytes{0x89, 'P', 'N', 'G'}), ImageFileType::Unknown);
    EXPECT_EQ(engine::DetectImageType(Bytes{'G', 'I', 'F', '8', '9', 'a'}), ImageFileType::Unknown);
    EXPECT_EQ(engine::DetectImageType({}), ImageFileType::Unknown);
}

}  // namespace
