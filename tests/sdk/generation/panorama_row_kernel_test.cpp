#include "sdk/generation/panorama_row_kernel.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace vellacor::panorama_kernel {
namespace {

// Each row code the machine runs against the one-texel arithmetic that redoes the rows'
// wrap-around texels and finishes them: all must give the same bytes, or the seams show.
struct RowCase {
    const char* name;
    int bytesPerPixel;
    bool linear;
    bool sides;  // the side faces' layout, else (taps, weights) pairs
    bool mirror;
};

class RowKernelTest : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowKernelTest, RowMatchesTexelByTexel) {
    const auto& c = GetParam();
    const int width = 37, height = 11, count = 203;  // rows of 4 texels and a rest of 3
    std::mt19937 random(7);
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * std::size_t(c.bytesPerPixel));
    for (auto& byte : pixels) byte = std::uint8_t(random());
    PanoramaPixels panorama{pixels.data(), width, height, c.bytesPerPixel};

    std::vector<std::int32_t> texels, rows, columns, columnWeights;
    struct Expected {
        int row, column;
        std::int32_t weights;
    };
    std::vector<Expected> taps;
    for (int x = 0; x < count; ++x) {
        // Extreme weights (all left, all right, all upper, all lower) as often as any other.
        int right = x % 5 == 0 ? 0 : x % 5 == 1 ? kColumnWeightSum : int(random() % 256);
        int lower = x % 7 == 0 ? 0 : x % 7 == 1 ? kRowWeightOne : int(random() % (kRowWeightOne + 1));
        int row = int(random() % std::uint32_t(height - 1)), column = int(random() % std::uint32_t(width - 3));
        std::int32_t weights = (kColumnWeightSum - right) | right << 8 | lower << 16;
        taps.push_back({row, column, weights});
        texels.insert(texels.end(), {row | column << 16, weights});
        rows.push_back(row | lower << 16);
        columns.push_back(column);
        columnWeights.push_back(weights & 0xFFFF);
    }
    RowTaps row = c.sides ? RowTaps{nullptr, rows.data(), columns.data(), columnWeights.data(), false, 0, count}
                          : RowTaps{texels.data(), nullptr, nullptr, nullptr, c.mirror, MirrorRowOf(panorama), count};
    std::vector<std::uint8_t> out(std::size_t(count) * 4 + 32);
    for (RowCode code : {RowCode::Portable, RowCode::Ssse3, RowCode::Avx2}) {
        if (!Supports(code)) continue;
        // Both the streamed (16-byte aligned) and the plain stores.
        for (std::size_t offset : {std::size_t(0), std::size_t(4)}) {
            std::uint8_t* face =
                out.data() + (16 - reinterpret_cast<std::uintptr_t>(out.data()) % 16) % 16 + offset;
            BlendRow(panorama, row, c.linear, face, code);
            for (int x = 0; x < count; ++x) {
                const auto& t = taps[std::size_t(x)];
                std::uint32_t expected =
                    BlendTexel(panorama, t.row, t.column, t.weights, c.mirror, MirrorRowOf(panorama), c.linear);
                std::uint32_t got;
                std::memcpy(&got, face + std::size_t(x) * 4, 4);
                ASSERT_EQ(got, expected) << "texel " << x << " offset " << offset << " code " << int(code);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RowKernelTest,
                         ::testing::Values(RowCase{"rgba_gamma_sides", 4, false, true, false},
                                           RowCase{"rgba_linear_sides", 4, true, true, false},
                                           RowCase{"rgb_gamma_sides", 3, false, true, false},
                                           RowCase{"rgba_gamma_pairs", 4, false, false, false},
                                           RowCase{"rgba_gamma_mirrored", 4, false, false, true},
                                           RowCase{"rgb_linear_mirrored", 3, true, false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RowKernelTest, TheLastColumnBlendsWithTheFirst) {
    // One row of two pixels, black then white: right of the white last column comes the black
    // first one again.
    std::vector<std::uint8_t> pixels = {0, 0, 0, 255, 255, 255};
    PanoramaPixels panorama{pixels.data(), 2, 1, 3};
    std::int32_t blackShare128 = (kColumnWeightSum - 128) | 128 << 8;  // 127/255 white: level 127
    EXPECT_EQ(BlendTexel(panorama, 0, 1, blackShare128, false, 0, false), 0xFF7F7F7Fu);
    EXPECT_EQ(BlendTexel(panorama, 0, 1, kColumnWeightSum, false, 0, false), 0xFFFFFFFFu);
    EXPECT_EQ(BlendTexel(panorama, 0, 1, kColumnWeightSum << 8, false, 0, false), 0xFF000000u);
}

TEST(RowKernelTest, PairReadsStopAtThePanoramasEnd) {
    const PanoramaPixels panorama{nullptr, 10, 4, 3};
    EXPECT_TRUE(CanReadPairAt(panorama, 2, 7));   // lower row 3, the last: 8 bytes from column 7 end at 30 of 30
    EXPECT_FALSE(CanReadPairAt(panorama, 2, 8));  // would read 2 bytes past it
    EXPECT_TRUE(CanReadPairAt(panorama, 1, 8));
    EXPECT_FALSE(CanReadPairAt({nullptr, 2, 1, 3}, 0, 0));  // 8 bytes of a 6-byte row
}

}  // namespace
}  // namespace vellacor::panorama_kernel
