// The painter's promises: the same inputs give the same picture, the wrap-around has no seam,
// the poles do not pinch, the prompt's words show, and the depth map agrees with the picture.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/async/worker_pool.hpp"
#include "service/cube_faces.hpp"
#include "service/panorama_painter.hpp"
#include "service/prompt_text.hpp"

namespace service {
namespace {

constexpr int kWidth = 256;
constexpr int kHeight = kWidth / 2;

std::vector<std::uint8_t> Paint(const std::string& prompt, std::uint32_t seed = 7, const std::string& negative = "") {
    return PanoramaPainter(SceneRecipe::FromText(prompt, negative, {}), seed).PaintRgb8(kWidth);
}

double Channel(const std::vector<std::uint8_t>& rgb, int x, int y, int c) {
    return rgb[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3 + static_cast<std::size_t>(c)];
}

double MeanLuma(const std::vector<std::uint8_t>& rgb, int rowBegin, int rowEnd) {
    double sum = 0;
    for (int y = rowBegin; y < rowEnd; ++y)
        for (int x = 0; x < kWidth; ++x)
            sum += 0.2126 * Channel(rgb, x, y, 0) + 0.7152 * Channel(rgb, x, y, 1) + 0.0722 * Channel(rgb, x, y, 2);
    return sum / ((rowEnd - rowBegin) * kWidth);
}

// Mean absolute difference between two columns, over every row and channel.
double ColumnDifference(const std::vector<std::uint8_t>& rgb, int a, int b) {
    double sum = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int c = 0; c < 3; ++c) sum += std::abs(Channel(rgb, a, y, c) - Channel(rgb, b, y, c));
    return sum / (kHeight * 3);
}

TEST(PaintingTest, SameInputsSamePictureAndEachInputMatters) {
    EXPECT_EQ(Paint("city at sunset"), Paint("city at sunset"));
    EXPECT_NE(Paint("city at sunset", 7), Paint("city at sunset", 8));
    EXPECT_NE(Paint("city at sunset"), Paint("city at sunset", 7, "clouds"));
    StyleLook warm{{1.2f, 0.9f, 0.8f}, 1.2f, 1.1f, 0};
    EXPECT_NE(PanoramaPainter(SceneRecipe::FromText("city at sunset", "", warm), 7).PaintRgb8(kWidth),
              Paint("city at sunset"));
}

// Rows and the cloud layer are shared out among the workers in an order of their own: the bytes
// must not depend on how many there are.
TEST(PaintingTest, SameBytesOnOneThreadAsOnAll) {
    const unsigned all = engine::WorkerPool::ThreadCount();
    for (const char* prompt : {"sunset over the ocean with mountains and a city", "snowy forest night"}) {
        PanoramaPainter painter(SceneRecipe::FromText(prompt, "", {}), 5);
        auto rgb = painter.PaintRgb8(kWidth * 2);
        auto depth = painter.PaintDepth16(kWidth);
        engine::WorkerPool::SetThreadCount(1);
        EXPECT_EQ(painter.PaintRgb8(kWidth * 2), rgb) << prompt;
        EXPECT_EQ(painter.PaintDepth16(kWidth), depth) << prompt;
        engine::WorkerPool::SetThreadCount(all);
    }
}

TEST(PaintingTest, NoSeamWhereTheEdgesMeet) {
    for (const char* prompt : {"sunset over the ocean", "snowy mountain night", "desert city", "forest"}) {
        auto rgb = Paint(prompt);
        // the two edge columns are neighbours on the sphere: no further apart than neighbours inside
        double inside = 0;
        for (int x = 1; x < kWidth; x += 16) inside = std::max(inside, ColumnDifference(rgb, x - 1, x));
        EXPECT_LE(ColumnDifference(rgb, 0, kWidth - 1), inside * 1.5 + 1.0) << prompt;
    }
}

TEST(PaintingTest, PolesAreOnePointNotALine) {
    for (const char* prompt : {"sunset over the ocean", "snowy mountain night", "desert city"}) {
        auto rgb = Paint(prompt);
        for (int y : {0, kHeight - 1}) {
            double lo = 255, hi = 0;
            for (int x = 0; x < kWidth; ++x) {
                double v = Channel(rgb, x, y, 1);
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
            EXPECT_LE(hi - lo, 24) << prompt << " row " << y;
        }
    }
}

TEST(PaintingTest, WordsOfThePromptShow) {
    EXPECT_LT(MeanLuma(Paint("night sky"), 0, kHeight / 2), MeanLuma(Paint("blue sky at noon"), 0, kHeight / 2) / 2);
    EXPECT_LT(MeanLuma(Paint("night"), kHeight / 2, kHeight), MeanLuma(Paint("noon"), kHeight / 2, kHeight) / 2);
    auto sunset = Paint("sunset");
    double red = 0, blue = 0;
    for (int x = 0; x < kWidth; ++x) {
        red += Channel(sunset, x, kHeight / 2 - 3, 0);
        blue += Channel(sunset, x, kHeight / 2 - 3, 2);
    }
    EXPECT_GT(red, blue * 1.3) << "a sunset horizon glows warm";
    auto desert = Paint("desert"), snow = Paint("snow");
    EXPECT_GT(MeanLuma(snow, kHeight * 3 / 4, kHeight), MeanLuma(desert, kHeight * 3 / 4, kHeight));
    EXPECT_GT(Channel(desert, kWidth / 2, kHeight - 4, 0), Channel(desert, kWidth / 2, kHeight - 4, 2) * 1.3);
    auto recipe = SceneRecipe::FromText("Mountains, CITY and Ocean at Dusk", "ocean", {});
    EXPECT_TRUE(recipe.mountains);
    EXPECT_TRUE(recipe.city);
    EXPECT_FALSE(recipe.sea) << "the negative text removes it";
    EXPECT_EQ(recipe.time, TimeOfDay::Sunset);
}

TEST(PaintingTest, DepthIsFarForSkyNearUnderfootAndMountainsBetween) {
    PanoramaPainter painter(SceneRecipe::FromText("mountain valley", "", {}), 3);
    auto depth = painter.PaintDepth16(kWidth);
    auto at = [&](int x, int y) { return depth[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)]; };
    EXPECT_EQ(at(10, 0), 0) << "sky";
    EXPECT_GT(at(10, kHeight - 1), 60000) << "the ground underfoot";
    int mountain = 0;
    for (int x = 0; x < kWidth; ++x) {
        auto v = at(x, kHeight / 2 - 2);  // just above the horizon
        if (v > 0) {
            ++mountain;
            EXPECT_LT(v, at(x, kHeight - 1));
        }
    }
    EXPECT_GT(mountain, kWidth / 4) << "mountains stand on much of the horizon";
    // the ground gets nearer steadily towards the nadir
    for (int y = kHeight / 2 + 2; y < kHeight - 1; ++y) EXPECT_LE(at(5, y), at(5, y + 1));
}

TEST(PaintingTest, CubeFacesLookWhereTheirNamesSay) {
    // a panorama whose top half is white and bottom half black, with the front (+Z) column red
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * kHeight * 3, 0);
    for (int y = 0; y < kHeight / 2; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) rgb[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3 + static_cast<std::size_t>(c)] = 255;
    for (int y = 0; y < kHeight; ++y)
        for (int x = kWidth / 2 - 8; x < kWidth / 2 + 8; ++x) {
            auto* p = &rgb[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3];
            p[0] = 255;
            p[1] = p[2] = 0;
        }
    auto faces = EquirectToCubeFaces(rgb.data(), kWidth, kHeight, 16);
    auto centre = [&](int face, int c) { return faces[static_cast<std::size_t>(face)][(8 * 16 + 8) * 3 + static_cast<std::size_t>(c)]; };
    EXPECT_EQ(kCubeFaceNames[2], "cube_up");
    EXPECT_GT(centre(2, 1), 200);  // up: white
    EXPECT_LT(centre(3, 0), 40);   // down: black
    EXPECT_GT(centre(4, 0), 200);  // front: red
    EXPECT_LT(centre(4, 1), 40);
    EXPECT_LT(centre(5, 0), 200);  // back is not the red column
}

TEST(PromptTextTest, LengthsInUtf16UnitsAndBrokenUtf8) {
    EXPECT_EQ(Utf16Length("abc"), 3u);
    EXPECT_EQ(Utf16Length("\xC3\xA9"), 1u);          // é
    EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);  // an emoji is a surrogate pair
    for (const char* broken : {"\xC3", "\xE2\x82", "\xC0\xAF", "\xED\xA0\x80", "\xFF"}) {
        EXPECT_FALSE(Utf16Length(broken).has_value()) << broken;
    }
    EXPECT_EQ(MakeTitle("  quiet   harbour at dawn "), "Quiet Harbour At Dawn");
}

}  // namespace
}  // namespace service
