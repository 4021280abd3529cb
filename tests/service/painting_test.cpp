// The painter's promises: the same inputs give the same picture and each input matters, the
// wrap-around has no seam and the poles no streak at any width, stars are round on the sky,
// transitions are smooth, the prompt's words show, and the depth map agrees with the picture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/async/worker_pool.hpp"
#include "service/cube_faces.hpp"
#include "service/panorama_painter.hpp"
#include "service/prompt_text.hpp"
#include "service/scene_vocabulary.hpp"
#include "service/sky_sprites.hpp"

namespace service {
namespace {

constexpr int kWidth = 256;
constexpr double kPi = std::numbers::pi;

struct Picture {
    std::vector<std::uint8_t> rgb;
    int width;
    int Height() const { return width / 2; }
    double At(int x, int y, int c) const {
        return rgb[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3 +
                   static_cast<std::size_t>(c)];
    }
    double Luma(int x, int y) const { return 0.2126 * At(x, y, 0) + 0.7152 * At(x, y, 1) + 0.0722 * At(x, y, 2); }
    double MeanLuma(int rowBegin, int rowEnd) const {
        double sum = 0;
        for (int y = rowBegin; y < rowEnd; ++y)
            for (int x = 0; x < width; ++x) sum += Luma(x, y);
        return sum / ((rowEnd - rowBegin) * width);
    }
    // Mean absolute difference between two columns, over every row and channel.
    double ColumnDifference(int a, int b) const {
        double sum = 0;
        for (int y = 0; y < Height(); ++y)
            for (int c = 0; c < 3; ++c) sum += std::abs(At(a, y, c) - At(b, y, c));
        return sum / (Height() * 3);
    }
};

Picture Paint(const std::string& prompt, std::uint32_t seed = 7, const std::string& negative = "", int width = kWidth,
              const StyleLook& look = {}) {
    return {PanoramaPainter(SceneRecipe::FromText(prompt, negative, look), seed).PaintRgb8(width), width};
}

double MeanDifference(const Picture& a, const Picture& b, int rowBegin = 0, int rowEnd = -1) {
    if (rowEnd < 0) rowEnd = a.Height();
    double sum = 0;
    for (int y = rowBegin; y < rowEnd; ++y)
        for (int x = 0; x < a.width; ++x)
            for (int c = 0; c < 3; ++c) sum += std::abs(a.At(x, y, c) - b.At(x, y, c));
    return sum / ((rowEnd - rowBegin) * a.width * 3);
}

TEST(PaintingTest, SameInputsSamePictureAndEachInputMatters) {
    EXPECT_EQ(Paint("city at sunset").rgb, Paint("city at sunset").rgb);
    EXPECT_NE(Paint("city at sunset", 7).rgb, Paint("city at sunset", 8).rgb);
    EXPECT_NE(Paint("city at sunset").rgb, Paint("city at sunset", 7, "clouds").rgb);
    StyleLook warm{{1.2f, 0.9f, 0.8f}, 1.2f, 1.1f, 0};
    EXPECT_NE(Paint("city at sunset", 7, "", kWidth, warm).rgb, Paint("city at sunset").rgb);
    EXPECT_EQ(Paint("city at sunset", 7, "", kWidth, warm).rgb, Paint("city at sunset", 7, "", kWidth, warm).rgb);
}

// Rows, columns and the cloud layer are shared out among the workers in an order of their own:
// the bytes must not depend on how many there are.
TEST(PaintingTest, SameBytesOnOneThreadAsOnAll) {
    const unsigned all = engine::WorkerPool::ThreadCount();
    StyleLook sketch;
    sketch.hatching = 1;
    sketch.saturation = 0.1f;
    StyleLook lowPoly;
    lowPoly.facets = 2;
    for (const auto& [prompt, look] : {std::pair{"sunset over the ocean with mountains and a city", StyleLook{}},
                                       std::pair{"snowy pine forest night with falling snow", sketch},
                                       std::pair{"castle on a hill by a river with a bridge", lowPoly}}) {
        PanoramaPainter painter(SceneRecipe::FromText(prompt, "", look), 5);
        auto rgb = painter.PaintRgb8(kWidth * 2);
        auto depth = painter.PaintDepth16(kWidth);
        engine::WorkerPool::SetThreadCount(1);
        EXPECT_EQ(painter.PaintRgb8(kWidth * 2), rgb) << prompt;
        EXPECT_EQ(painter.PaintDepth16(kWidth), depth) << prompt;
        engine::WorkerPool::SetThreadCount(all);
    }
}

const char* const kScenes[] = {
    "sunset over the ocean with mountains", "snowy mountain night", "desert city", "a pine forest at night with a full moon",
    "a tropical beach with palm trees at noon", "a futuristic city at night with neon lights",
    "aurora over a frozen lake with the milky way", "castle ruins on a hill by a river with a bridge at golden hour",
    "a volcano erupting at dusk", "planets and a nebula in outer space"};

TEST(PaintingTest, NoSeamWhereTheEdgesMeetAtAnyWidth) {
    for (int width : {250, 256, 640}) {
        for (const char* prompt : kScenes) {
            auto picture = Paint(prompt, 7, "", width);
            // the two edge columns are neighbours on the sphere: no further apart than neighbours inside
            double inside = 0;
            for (int x = 1; x < width; x += 3) inside = std::max(inside, picture.ColumnDifference(x - 1, x));
            EXPECT_LE(picture.ColumnDifference(0, width - 1), inside * 1.2 + 1.0) << prompt << " at " << width;
        }
    }
}

TEST(PaintingTest, TopAndBottomRowsCarryNoStreak) {
    for (int width : {256, 500, 1024}) {
        for (const char* prompt : kScenes) {
            auto picture = Paint(prompt, 11, "", width);
            const int h = picture.Height();
            for (int y : {0, h - 1}) {
                double lo = 255, hi = 0;
                for (int x = 0; x < width; ++x) {
                    lo = std::min(lo, picture.Luma(x, y));
                    hi = std::max(hi, picture.Luma(x, y));
                }
                EXPECT_LE(hi - lo, 24) << prompt << " at " << width << ", row " << y;
            }
            // the rows next to the poles are no brighter than the sky a little way off them
            const int band = std::max(2, h / 64);
            EXPECT_LE(picture.MeanLuma(0, band), picture.MeanLuma(band, band * 4) + 12) << prompt << " at " << width;
        }
    }
}

// A star is a Gaussian around its direction: lit pixels, taken back to the sphere, spread alike
// east-west and north-south, near the zenith (where a panorama row is short) as on the horizon.
TEST(PaintingTest, StarsAreRoundOnTheSphereAtEveryLatitude) {
    for (int width : {1024, 2048}) {
        for (double elevationDeg : {0.0, 45.0, 75.0, 86.0}) {
            const double e = elevationDeg * kPi / 180, a = 0.7;
            SkySprites sprites;
            const float sigma = 0.008f;
            sprites.Add({static_cast<float>(std::cos(e) * std::sin(a)), static_cast<float>(std::sin(e)),
                         static_cast<float>(std::cos(e) * std::cos(a)), sigma, Rgb{1, 1, 1}});
            const auto rows = sprites.Bin(width);
            std::vector<float> sinA(static_cast<std::size_t>(width)), cosA(static_cast<std::size_t>(width));
            for (int x = 0; x < width; ++x) {
                const double angle = (x + 0.5) / width * 2 * kPi - kPi;
                sinA[static_cast<std::size_t>(x)] = static_cast<float>(std::sin(angle));
                cosA[static_cast<std::size_t>(x)] = static_cast<float>(std::cos(angle));
            }
            // second moments of the light along the local east and north directions
            double east = 0, north = 0, total = 0;
            for (int y = 0; y < width / 2; ++y) {
                std::vector<Rgb> row(static_cast<std::size_t>(width));
                sprites.DrawRow(rows, y, sinA.data(), cosA.data(), row.data(), nullptr);
                const double elevation = (0.5 - (y + 0.5) / (width / 2)) * kPi;
                for (int x = 0; x < width; ++x) {
                    const double w = row[static_cast<std::size_t>(x)].r;
                    if (w <= 0) continue;
                    const double angle = (x + 0.5) / width * 2 * kPi - kPi;
                    const double de = std::remainder(angle - a, 2 * kPi) * std::cos(elevation);
                    east += w * de * de;
                    north += w * (elevation - e) * (elevation - e);
                    total += w;
                }
            }
            ASSERT_GT(total, 0) << elevationDeg;
            const double ratio = std::sqrt(east / north);
            EXPECT_NEAR(ratio, 1.0, 0.2) << "elevation " << elevationDeg << " at " << width;
            EXPECT_NEAR(std::sqrt(north / total), sigma, sigma * 0.35) << "elevation " << elevationDeg << " at " << width;
        }
    }
}

TEST(PaintingTest, TwoNightPromptsShareNeitherStarsNorClouds) {
    const int top = kWidth / 2 / 3;  // the upper sky: stars and clouds only
    auto lake = Paint("night sky over a lake", 3), sea = Paint("night sky over the sea", 3);
    EXPECT_GT(MeanDifference(lake, sea, 0, top), 1.0);
    auto starry = Paint("starry night", 3), moonlit = Paint("moonlit night", 3);
    EXPECT_GT(MeanDifference(starry, moonlit, 0, top), 1.0);
}

// On one standing surface (vertical neighbours at the same depth) colour changes by small steps:
// what looks like a sharp edge at 512 wide spreads over more pixels at 2048, so big steps get
// rarer as the picture grows. Blocks (squares of dark pixels where rock meets snow or the
// ground at a mountain's foot) keep their sharp edges at every width and fail this.
double BigStepShare(const char* prompt, int width) {
    PanoramaPainter painter(SceneRecipe::FromText(prompt, "", {}), 7);
    const Picture picture{painter.PaintRgb8(width), width};
    const auto depth = painter.PaintDepth16(width);
    const auto w = static_cast<std::size_t>(width);
    const int h = width / 2;
    int steps = 0, big = 0;
    for (int y = h / 2 - h / 8; y < h / 2 + h / 16; ++y) {
        for (std::size_t x = 0; x < w; ++x) {
            const auto here = depth[static_cast<std::size_t>(y) * w + x], below = depth[static_cast<std::size_t>(y + 1) * w + x];
            // the same band of terrain at one distance; not the sky, not the far ground
            if (here == 0 || here != below || here < 3000) continue;
            ++steps;
            if (std::abs(picture.Luma(static_cast<int>(x), y) - picture.Luma(static_cast<int>(x), y + 1)) > 40) ++big;
        }
    }
    EXPECT_GT(steps, width) << prompt << ": the band is there";
    return steps > 0 ? static_cast<double>(big) / steps : 1.0;
}

TEST(PaintingTest, NoBlockyTransitionsOnOneSurface) {
    for (const char* prompt : {"snowy mountain night", "sunset over the ocean with mountains", "mountain valley"}) {
        const double small = BigStepShare(prompt, 512), odd = BigStepShare(prompt, 1000), large = BigStepShare(prompt, 2048);
        EXPECT_LE(large, 0.003) << prompt;
        EXPECT_LE(odd, 0.008) << prompt;
        EXPECT_LE(large, small / 3) << prompt;
    }
}

TEST(PaintingTest, DepthIsFarForSkyNearUnderfootAndTerrainBetween) {
    for (const char* prompt : {"mountain valley", "a pine forest", "a futuristic city", "a village among hills"}) {
        PanoramaPainter painter(SceneRecipe::FromText(prompt, "", {}), 3);
        const int h = kWidth / 2;
        auto depth = painter.PaintDepth16(kWidth);
        auto at = [&](int x, int y) { return depth[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)]; };
        EXPECT_EQ(at(10, 0), 0) << prompt << ": sky";
        EXPECT_GT(at(10, h - 1), 60000) << prompt << ": the ground underfoot";
        int standing = 0;
        for (int x = 0; x < kWidth; ++x) {
            auto v = at(x, h / 2 - 2);  // just above the horizon
            if (v > 0) {
                ++standing;
                EXPECT_LT(v, at(x, h - 1)) << prompt;
            }
        }
        EXPECT_GT(standing, kWidth / 4) << prompt << ": something stands on much of the horizon";
        // the ground gets nearer steadily towards the nadir, in every direction
        for (int x : {5, kWidth / 3, kWidth - 7}) {
            for (int y = h * 3 / 4; y < h - 1; ++y) EXPECT_LE(at(x, y), at(x, y + 1)) << prompt << " column " << x;
        }
    }
}

TEST(PaintingTest, EveryWordOfTheVocabularyNamesItsElement) {
    for (const auto& entry : Vocabulary()) {
        for (auto word : entry.words) {
            EXPECT_TRUE(SceneRecipe::FromText(std::string(word), "", {}).Has(entry.element)) << word << " -> " << entry.name;
        }
    }
    EXPECT_GE(Vocabulary().size(), 40u);
}

// Each element shows: the prompt with it against the same words with it taken away by the
// negative text (the same words keep the same seed, so only the element can make the difference).
TEST(PaintingTest, EveryElementChangesThePicture) {
    for (const auto& entry : Vocabulary()) {
        const std::string word(entry.words.front());
        const std::string prompt = "a view with " + word;
        const auto with = Paint(prompt, 5, "", 160), without = Paint(prompt, 5, word, 160);
        EXPECT_GT(MeanDifference(with, without), 0.4) << entry.name;
    }
}

TEST(PaintingTest, UnknownWordsChangeTheColoursAndTheSeed) {
    const auto recipe = SceneRecipe::FromText("a zorblax lake", "", {});
    EXPECT_TRUE(recipe.hasUnknownTint);
    EXPECT_FALSE(SceneRecipe::FromText("a calm lake", "", {}).hasUnknownTint);
    auto plain = Paint("a lake", 4), odd = Paint("a zorblax lake", 4), other = Paint("a quimbly lake", 4);
    EXPECT_GT(MeanDifference(plain, odd), 1.0);
    EXPECT_GT(MeanDifference(odd, other), 1.0);
}

TEST(PaintingTest, WordsOfThePromptShow) {
    EXPECT_LT(Paint("night sky").MeanLuma(0, kWidth / 4), Paint("blue sky at noon").MeanLuma(0, kWidth / 4) / 2);
    EXPECT_LT(Paint("night").MeanLuma(kWidth / 4, kWidth / 2), Paint("noon").MeanLuma(kWidth / 4, kWidth / 2) / 2);
    auto sunset = Paint("sunset");
    double red = 0, blue = 0;
    for (int x = 0; x < kWidth; ++x) {
        red += sunset.At(x, kWidth / 4 - 3, 0);
        blue += sunset.At(x, kWidth / 4 - 3, 2);
    }
    EXPECT_GT(red, blue * 1.3) << "a sunset horizon glows warm";
    auto desert = Paint("desert"), snow = Paint("snow");
    EXPECT_GT(snow.MeanLuma(kWidth * 3 / 8, kWidth / 2), desert.MeanLuma(kWidth * 3 / 8, kWidth / 2));
    EXPECT_GT(desert.At(kWidth / 2, kWidth / 2 - 4, 0), desert.At(kWidth / 2, kWidth / 2 - 4, 2) * 1.3);
    auto recipe = SceneRecipe::FromText("Tall Mountains, CITY and Ocean at Dusk", "ocean", {});
    EXPECT_TRUE(recipe.Has(Element::Mountains));
    EXPECT_TRUE(recipe.Has(Element::City));
    EXPECT_FALSE(recipe.Has(Element::Ocean)) << "the negative text removes it";
    EXPECT_EQ(recipe.time, TimeOfDay::Dusk);
    EXPECT_FLOAT_EQ(recipe.Shape(Element::Mountains).size, 1.5f) << "a shaping word shapes the element after it";
    EXPECT_FLOAT_EQ(recipe.Shape(Element::City).size, 1.0f);
    auto pines = SceneRecipe::FromText("a pine forest", "", {});
    EXPECT_TRUE(pines.Has(Element::PineForest));
    EXPECT_FALSE(pines.Has(Element::BroadleafForest)) << "\"forest\" after a kind of tree is that kind";
    EXPECT_TRUE(SceneRecipe::FromText("palm trees", "", {}).Has(Element::Beach)) << "palms bring their beach";
}

// Colours in a picture: flat facets leave one a facet.
std::size_t DistinctColours(const Picture& p) {
    std::vector<std::uint32_t> colours;
    for (std::size_t i = 0; i + 2 < p.rgb.size(); i += 3) colours.push_back(p.rgb[i] << 16 | p.rgb[i + 1] << 8 | p.rgb[i + 2]);
    std::sort(colours.begin(), colours.end());
    return static_cast<std::size_t>(std::unique(colours.begin(), colours.end()) - colours.begin());
}

TEST(PaintingTest, EachStyleTreatmentChangesTheLook) {
    const std::string prompt = "a castle on a hill by a lake with pine trees at sunset";
    const auto plain = Paint(prompt, 9);
    struct Case {
        const char* name;
        StyleLook look;
    };
    const Case cases[] = {
        {"brush strokes", StyleLook{.brush = 1.5f}},       {"watercolour wash", StyleLook{.wash = 1.0f}},
        {"ink outlines", StyleLook{.outline = 1.0f}},      {"low poly facets", StyleLook{.facets = 2.5f}},
        {"neon lines", StyleLook{.neon = 1.0f}},           {"pencil hatching", StyleLook{.saturation = 0.1f, .hatching = 1.0f}},
        {"tone steps", StyleLook{.toneSteps = 4}},         {"film grain", StyleLook{.grain = 0.08f}},
    };
    for (const auto& c : cases) {
        EXPECT_GT(MeanDifference(Paint(prompt, 9, "", kWidth, c.look), plain), 1.5) << c.name;
    }
    const auto faceted = Paint(prompt, 9, "", 512, StyleLook{.facets = 2.5f});
    const auto smooth = Paint(prompt, 9, "", 512);
    EXPECT_LT(DistinctColours(faceted) * 3 / 2, DistinctColours(smooth)) << "low poly paints flat facets: "
                                                                     << DistinctColours(faceted) << " colours against "
                                                                     << DistinctColours(smooth);
    const auto sketch = Paint(prompt, 9, "", kWidth, StyleLook{.saturation = 0.1f, .hatching = 1.0f});
    EXPECT_GT(sketch.MeanLuma(0, sketch.Height()), plain.MeanLuma(0, plain.Height())) << "pencil on white paper";
}

TEST(PaintingTest, CubeFacesLookWhereTheirNamesSay) {
    // a panorama whose top half is white and bottom half black, with the front (+Z) column red
    constexpr int h = kWidth / 2;
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(kWidth) * h * 3, 0);
    for (int y = 0; y < h / 2; ++y)
        for (int x = 0; x < kWidth; ++x)
            for (int c = 0; c < 3; ++c) rgb[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3 + static_cast<std::size_t>(c)] = 255;
    for (int y = 0; y < h; ++y)
        for (int x = kWidth / 2 - 8; x < kWidth / 2 + 8; ++x) {
            auto* p = &rgb[(static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)) * 3];
            p[0] = 255;
            p[1] = p[2] = 0;
        }
    auto faces = EquirectToCubeFaces(rgb.data(), kWidth, h, 16);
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
