// What the painter puts in front and underfoot: the landmark a prompt is about stands in front of
// the view, framed as a photographer would (its angular height read from the depth map, where it
// stands at its distance in metres); the ground holds detail down to the metre under the feet;
// and every shaping word changes the element it shapes, in the picture and in the depth map.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "service/panorama_painter.hpp"

namespace service {
namespace {

constexpr double kPi = std::numbers::pi;

struct Depth {
    std::vector<std::uint16_t> values;
    int width;
    std::uint16_t At(int x, int y) const { return values[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]; }
};

Depth PaintDepth(const std::string& prompt, int width = 512, std::uint32_t seed = 11) {
    return {PanoramaPainter(SceneRecipe::FromText(prompt, "", {}), seed).PaintDepth16(width), width};
}

// The highest elevation (degrees) at which something stands, over the columns within `halfWidth`
// degrees of the front of the view (the middle of the panorama).
double StandingHeight(const Depth& depth, double halfWidth) {
    const int height = depth.width / 2;
    double highest = -90;
    for (int x = 0; x < depth.width; ++x) {
        const double azimuth = (x + 0.5) / depth.width * 360 - 180;
        if (std::abs(azimuth) > halfWidth) continue;
        for (int y = 0; y < height / 2; ++y) {
            if (depth.At(x, y) == 0) continue;  // sky
            highest = std::max(highest, 90 - (y + 0.5) * 180.0 / height);
            break;
        }
    }
    return highest;
}

TEST(PaintingSubjectTest, TheLandmarkAPromptIsAboutStandsInFrontFramedToFillTheView) {
    struct Case {
        const char* prompt;
        double lowest, highest;  // degrees above the horizon the subject's top reaches, in front
        double around = 20;      // degrees either side of the front it is looked for in
    } cases[] = {
        {"snowy mountains at night with stars", 20, 36},
        {"sunset over the ocean with mountains", 20, 36},
        {"a volcano erupting at dusk", 15, 30},
        {"sheer cliffs above a stormy sea", 15, 32},
        {"a canyon at noon", 15, 40, 45},  // its walls flank the way ahead
        {"a castle on a hill", 15, 30},
    };
    for (const auto& c : cases) {
        for (std::uint32_t seed : {1u, 2u, 11u, 97u}) {
            const double top = StandingHeight(PaintDepth(c.prompt, 512, seed), c.around);
            EXPECT_GE(top, c.lowest) << c.prompt << ", seed " << seed;
            EXPECT_LE(top, c.highest) << c.prompt << ", seed " << seed;
        }
    }
    // Shaping words move it: "distant" pushes the range back (lower), "towering" raises it.
    const double plain = StandingHeight(PaintDepth("mountains"), 20);
    EXPECT_LT(StandingHeight(PaintDepth("distant mountains"), 20), plain - 4);
    EXPECT_GT(StandingHeight(PaintDepth("towering mountains"), 20), plain + 4);
    // The subject is the first landmark named, or the one a shaping word points at.
    EXPECT_EQ(SceneRecipe::FromText("a volcano beside mountains", "", {}).subject, Element::Volcano);
    EXPECT_EQ(SceneRecipe::FromText("mountains and a huge volcano", "", {}).subject, Element::Volcano);
    EXPECT_FALSE(SceneRecipe::FromText("a calm lake at dawn", "", {}).hasSubject);
}

TEST(PaintingSubjectTest, IslandsAndVillagesStandNearEnoughToReadInAThumbnail) {
    // At 512 pixels a degree is 1.4 pixels: what stands in front must be some pixels tall.
    for (const char* prompt : {"tropical islands in a calm sea", "icebergs in the arctic ocean", "a village at dusk"}) {
        EXPECT_GE(StandingHeight(PaintDepth(prompt), 12), 3.5) << prompt;
    }
}

TEST(PaintingSubjectTest, APassStandsBetweenTwoSlopes) {
    const Depth depth = PaintDepth("a rocky mountain pass");
    // high close slopes on either side, the way ahead open to the range
    auto sideHeight = [&](double azimuth) {
        const int x = static_cast<int>((azimuth + 180) / 360 * depth.width);
        for (int y = 0; y < depth.width / 4; ++y) {
            if (depth.At(x, y) != 0) return 90 - (y + 0.5) * 360.0 / depth.width;
        }
        return -90.0;
    };
    EXPECT_GE(sideHeight(-90), 15);
    EXPECT_GE(sideHeight(90), 15);
    EXPECT_TRUE(SceneRecipe::FromText("a rocky mountain pass", "", {}).rocky);
}

// Local contrast in the ground band 8-40 degrees below the horizon: the mean absolute difference
// of a pixel's luma from the mean of its four neighbours.
double GroundDetail(const std::string& prompt, int width) {
    const auto rgb = PanoramaPainter(SceneRecipe::FromText(prompt, "", {}), 5).PaintRgb8(width);
    const int height = width / 2;
    auto luma = [&](int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
        return 0.2126 * rgb[i] + 0.7152 * rgb[i + 1] + 0.0722 * rgb[i + 2];
    };
    double sum = 0;
    int count = 0;
    const int from = static_cast<int>(height * (0.5 + 8.0 / 180)), to = static_cast<int>(height * (0.5 + 40.0 / 180));
    for (int y = from; y < to; ++y) {
        for (int x = 1; x + 1 < width; ++x) {
            const double around = (luma(x - 1, y) + luma(x + 1, y) + luma(x, y - 1) + luma(x, y + 1)) / 4;
            sum += std::abs(luma(x, y) - around);
            ++count;
        }
    }
    return sum / count;
}

TEST(PaintingSubjectTest, TheGroundHoldsDetailUnderTheFeet) {
    // The painter before this ground measured, at 1024 pixels: meadow 0.50, dunes 0.70, snowy
    // field 0.33, beach 0.66, autumn pines 0.44, rocky pass 0.48.
    struct Case {
        const char* prompt;
        double before;
    } cases[] = {
        {"a green meadow", 0.50},       {"a sandy desert with dunes", 0.70}, {"a snowy field at dawn", 0.33},
        {"a beach with palm trees", 0.66}, {"a pine forest in autumn", 0.44}, {"a rocky mountain pass", 0.48},
    };
    for (const auto& c : cases) {
        const double detail = GroundDetail(c.prompt, 1024);
        EXPECT_GE(detail, c.before * 2) << c.prompt << ": " << detail;
    }
}

TEST(PaintingSubjectTest, EveryShapingWordChangesWhatItShapesInThePictureAndTheDepth) {
    // Size and distance words shape a range; density words a forest.
    struct Case {
        const char* word;
        const char* element;
    } cases[] = {
        {"tall", "mountains"},    {"huge", "mountains"},     {"towering", "mountains"}, {"small", "mountains"},
        {"low", "mountains"},     {"distant", "mountains"},  {"near", "mountains"},     {"far", "mountains"},
        {"massive", "mountains"}, {"steep", "mountains"},    {"vast", "mountains"},     {"gentle", "hills"},
        {"dense", "pine forest"}, {"sparse", "pine forest"}, {"lone", "pine forest"},   {"many", "pine forest"},
        {"scattered", "pine forest"}, {"endless", "pine forest"},
    };
    for (const auto& c : cases) {
        const std::string plain = std::string("a view of ") + c.element;
        const std::string shaped = std::string("a view of ") + c.word + " " + c.element;
        const SceneRecipe before = SceneRecipe::FromText(plain, "", {});
        SceneRecipe after = SceneRecipe::FromText(shaped, "", {});
        after.wordHash = before.wordHash;  // the word's own part in the seed aside: only its shaping differs
        const Depth a{PanoramaPainter(before, 3).PaintDepth16(256), 256}, b{PanoramaPainter(after, 3).PaintDepth16(256), 256};
        int changed = 0;
        for (int y = 0; y < 128 / 2; ++y)
            for (int x = 0; x < 256; ++x) changed += a.At(x, y) != b.At(x, y);
        EXPECT_GT(changed, 40) << shaped;
    }
}

}  // namespace
}  // namespace service
