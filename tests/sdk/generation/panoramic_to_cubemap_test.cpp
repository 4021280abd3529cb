/*
 * Checks the conversion of a panorama into six cube faces along each of its routes. The CPU result
 * is compared with a slow float reference, which is itself tied to known corner directions; the
 * incremental conversion must then equal the CPU result byte for byte, and the compute shader
 * route is followed through a device that only records its calls. Colour space, worker thread
 * count, table cache budget and current graphics device are shared by the whole process, so a test
 * that changes one puts it back before it ends.
 */
#include "sdk/generation/panoramic_to_cubemap.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <glm/geometric.hpp>

#include "engine/async/worker_pool.hpp"
#include "engine/render/null_graphics_device.hpp"
#include "engine/render/quality_settings.hpp"
#include "engine/render/render_texture.hpp"

namespace vellacor {
namespace {
using engine::Color32;
using engine::ColorSpace;
using engine::Cubemap;
using engine::CubemapFace;
using engine::Ref;
using engine::Texture2D;
using engine::TextureFormat;

constexpr float kPi = 3.14159265358979323846f;

// The unnormalised direction of each face at (a, b), a and b from -1 to 1.
glm::vec3 FaceFormula(int face, float a, float b) {
    // On the side faces b is negated because rows run downwards: row 0 has b = -1 and must look
    // up, towards +Y. On the top and bottom faces the rows run along Z instead, so row 0 of +Y
    // lies towards -Z and row 0 of -Y towards +Z.
    switch (face) {
        case 0: return {1, -b, -a};
        case 1: return {-1, -b, a};
        case 2: return {a, 1, b};
        case 3: return {a, -1, -b};
        case 4: return {a, -b, 1};
        default: return {-a, -b, -1};
    }
}

// The conversion written straight from its per-texel definition, in float arithmetic.
Color32 ReferenceTexel(const Texture2D& panorama, int face, int x, int y, int size, bool linear) {
    // The first and last texels lie exactly on the cube's edges, so neighbouring faces share their
    // edge directions: with size 5, x = 0, 2, 4 give a = -1, 0, 1. The size must be at least 2, or
    // this divides by zero.
    float a = float(x) / float(size - 1) * 2 - 1, b = float(y) / float(size - 1) * 2 - 1;
    glm::vec3 d = glm::normalize(FaceFormula(face, a, b));
    // The angle runs from -pi to pi, so u starts out between 1 and 2: +X has angle 0 and gives
    // 1.5, +Z has pi/2 and gives 1.25. Taking off the floor below leaves 0.5 and 0.25, and maps 2
    // to 0, the same column as 1.
    float u = std::atan2(d.z, d.x) / (-2 * kPi) + 1 + 0.5f;
    // Rounding in normalize can leave y a hair beyond 1, where asin would return NaN, hence the
    // clamp. v is 0 straight down and 1 straight up.
    float v = std::asin(std::clamp(d.y, -1.0f, 1.0f)) / kPi + 0.5f;
    u -= std::floor(u);
    int w = panorama.Width(), h = panorama.Height();
    // Texel centres lie half a texel in, hence the 0.5. With w = 4, u = 0.5 gives sx = 1.5, an
    // equal blend of columns 1 and 2; u = 0 gives -0.5, so x0 is -1 and the blend crosses the
    // seam.
    float sx = u * float(w) - 0.5f, sy = v * float(h) - 0.5f;
    int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
    float tx = sx - float(x0), ty = sy - float(y0);
    // Columns wrap and rows clamp. The second modulo is for negative columns, since % keeps the
    // sign in C++: with w = 4, column -1 becomes 3 and column 4 becomes 0.
    auto texel = [&](int i, int j) { return panorama.GetPixel(((i % w) + w) % w, std::clamp(j, 0, h - 1)); };
    engine::Color c00 = texel(x0, y0), c10 = texel(x0 + 1, y0), c01 = texel(x0, y0 + 1), c11 = texel(x0 + 1, y0 + 1);
    auto mix = [&](float p00, float p10, float p01, float p11) {
        float top = p00 + (p10 - p00) * tx, bottom = p01 + (p11 - p01) * tx;
        return top + (bottom - top) * ty;
    };
    engine::Color c(mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g),
                    mix(c00.b, c10.b, c01.b, c11.b), mix(c00.a, c10.a, c01.a, c11.a));
    // The blend is done on gamma values and converted afterwards, and the order shows: half black
    // and half white is 0.5, which becomes about 0.21 in linear light, while converting first
    // would leave 0.5.
    if (linear) c = engine::GammaToLinear(c);
    return engine::ToColor32(c);
}

// Every texel different from its neighbours: the hardest case for a blend of four.
Ref<Texture2D> NoisePanorama(int width, TextureFormat format) {
    int height = width / 2, bpp = engine::BytesPerPixel(format);
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * std::size_t(bpp));
    // A fixed start value gives the same picture on each run, so a failure can be repeated and two
    // panoramas of one size and format are equal.
    std::uint32_t state = 12345;
    for (auto& byte : pixels) {
        state = state * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after very few
        // steps; the product itself may overflow, as unsigned arithmetic wraps.
        byte = std::uint8_t(state >> 24);
    }
    return Texture2D::FromPixels(width, height, format, std::move(pixels));
}

// Sets the active colour space for one scope, and resets it even when an ASSERT leaves the test
// early. It goes back to Gamma rather than to the earlier value, so an inner scope would also end
// an outer Linear one.
class ColorSpaceScope {
public:
    explicit ColorSpaceScope(ColorSpace space) { engine::QualitySettings::SetActiveColorSpace(space); }
    ~ColorSpaceScope() { engine::QualitySettings::SetActiveColorSpace(ColorSpace::Gamma); }
};

TEST(PanoramicToCubemapTest, DirectionExamples) {
    // Odd sizes have a texel exactly in the middle: x = 2 of 5 gives 2 / 4 * 2 - 1 = 0, so the
    // centre of face 4 is exactly +Z and can be compared without a tolerance.
    EXPECT_EQ(PanoramicToCubemap::GetDirectionForCubemapFace(2, 2, 5, 4), glm::vec3(0, 0, 1));
    EXPECT_EQ(PanoramicToCubemap::GetDirectionForCubemapFace(3, 3, 7, 0), glm::vec3(1, 0, 0));
    // Face numbers outside 0 to 5 give the zero vector instead of an exception.
    for (int face : {-1, 6}) {
        EXPECT_EQ(PanoramicToCubemap::GetDirectionForCubemapFace(1, 1, 4, face), glm::vec3(0)) << face;
    }
    // Corner texels by the cube map convention of OpenGL (row 0 at the top of each face, as seen
    // from inside the cube): looking along +X, up is +Y and right is -Z; and so on per face.
    struct Corner {
        const char* name;
        int face, x, y;
        glm::vec3 direction;  // before normalising
    };
    const int size = 6, last = size - 1;
    const Corner corners[] = {
        {"+X top left", 0, 0, 0, {1, 1, 1}},         {"+X bottom right", 0, last, last, {1, -1, -1}},
        {"-X top left", 1, 0, 0, {-1, 1, -1}},       {"-X top right", 1, last, 0, {-1, 1, 1}},
        {"+Y top left", 2, 0, 0, {-1, 1, -1}},       {"+Y bottom left", 2, 0, last, {-1, 1, 1}},
        {"-Y top left", 3, 0, 0, {-1, -1, 1}},       {"-Y bottom right", 3, last, last, {1, -1, -1}},
        {"+Z top left", 4, 0, 0, {-1, 1, 1}},        {"+Z bottom right", 4, last, last, {1, -1, 1}},
        {"-Z top left", 5, 0, 0, {1, 1, -1}},        {"-Z bottom left", 5, 0, last, {1, -1, -1}},
    };
    for (const auto& c : corners) {
        const glm::vec3 expected = glm::normalize(c.direction);
        glm::vec3 d = PanoramicToCubemap::GetDirectionForCubemapFace(c.x, c.y, size, c.face);
        EXPECT_LT(glm::distance(d, expected), 1e-6f) << c.name;
        // The reference conversion below rests on the same corners.
        const float a = c.x == 0 ? -1.0f : 1.0f, b = c.y == 0 ? -1.0f : 1.0f;
        // This ties the reference to directions written out by hand, so that the reference and the
        // conversion can't agree on the same wrong orientation.
        EXPECT_LT(glm::distance(glm::normalize(FaceFormula(c.face, a, b)), expected), 1e-6f) << c.name;
    }
}

TEST(PanoramicToCubemapTest, UvExamples) {
    struct Case {
        const char* name;
        glm::vec3 direction;
        float u, v;
    } cases[] = {
        {"+X looks at the centre column", {1, 0, 0}, 1.5f, 0.5f},
        {"+Z a quarter to the left", {0, 0, 1}, 1.25f, 0.5f},
        {"-Z a quarter to the right", {0, 0, -1}, 1.75f, 0.5f},
        {"-X at the seam", {-1, 0, 0}, 1.0f, 0.5f},
        {"up is the top row", {0, 1, 0}, 1.5f, 1.0f},
        {"down is the bottom row", {0, -1, 0}, 1.5f, 0.0f},
    };
    for (const auto& c : cases) {
        glm::vec2 uv = PanoramicToCubemap::ConvertDirectionToUV(c.direction);
        EXPECT_NEAR(uv.x, c.u, 1e-6f) << c.name;
        EXPECT_NEAR(uv.y, c.v, 1e-6f) << c.name;
    }
}

struct ConversionCase {
    const char* name;
    int panoramaWidth;
    int size;
    TextureFormat format;
    ColorSpace space;
};

class ConversionTest : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(ConversionTest, EveryTexelMatchesTheFormulas) {
    const auto& c = GetParam();
    // Has to come before the conversion, which takes no colour space argument and follows the
    // active setting.
    ColorSpaceScope scope(c.space);
    auto panorama = NoisePanorama(c.panoramaWidth, c.format);
    auto cube = PanoramicToCubemap::Convert(panorama, c.size);
    ASSERT_EQ(cube->Size(), c.size);
    // The faces are RGBA32 even when the panorama is RGB24.
    EXPECT_EQ(cube->Format(), TextureFormat::RGBA32);
    EXPECT_FALSE(cube->MipChain());
    EXPECT_EQ(cube->IsLinear(), c.space == ColorSpace::Linear);

    std::size_t texels = 0, offByOne = 0, offByMoreThanOne = 0;
    int worst = 0;
    for (int face = 0; face < 6; ++face) {
        for (int y = 0; y < c.size; ++y) {
            for (int x = 0; x < c.size; ++x) {
                Color32 expected = ReferenceTexel(*panorama, face, x, y, c.size, c.space == ColorSpace::Linear);
                Color32 got = cube->GetPixel32(CubemapFace(face), x, y);
                // A texel counts by its worst channel. The 8-bit channels are promoted to int
                // before the subtraction, so a negative difference doesn't wrap.
                int off = std::max({std::abs(got.r - expected.r), std::abs(got.g - expected.g),
                                    std::abs(got.b - expected.b), std::abs(got.a - expected.a)});
                worst = std::max(worst, off);
                offByOne += off == 1;
                offByMoreThanOne += off > 1;
                ++texels;
            }
        }
    }
    // The counts go into the test report even when the test passes, so a drift within the
    // tolerance can still be seen.
    RecordProperty("texels", int(texels));
    RecordProperty("worst", worst);
    RecordProperty("off_by_one", int(offByOne));
    RecordProperty("off_by_more_than_one", int(offByMoreThanOne));
    // No channel may be off by more than 2 levels, and at most one texel in a thousand by more
    // than 1. Faces of 64 have 24576 texels, so 24 may be; faces of 5 have 150, which allows none.
    EXPECT_LE(worst, 2);
    EXPECT_LE(double(offByMoreThanOne), 0.001 * double(texels)) << offByMoreThanOne << " of " << texels;
}

INSTANTIATE_TEST_SUITE_P(
    Panoramas, ConversionTest,
    ::testing::Values(ConversionCase{"rgba_gamma", 256, 64, TextureFormat::RGBA32, ColorSpace::Gamma},
                      ConversionCase{"rgba_linear", 256, 64, TextureFormat::RGBA32, ColorSpace::Linear},
                      // The face-to-panorama ratio of the real conversion (2048 faces of 6144).
                      ConversionCase{"rgba_gamma_result_ratio", 384, 128, TextureFormat::RGBA32, ColorSpace::Gamma},
                      ConversionCase{"rgba_linear_result_ratio", 384, 128, TextureFormat::RGBA32, ColorSpace::Linear},
                      ConversionCase{"rgb_gamma_result_ratio", 384, 128, TextureFormat::RGB24, ColorSpace::Gamma},
                      ConversionCase{"rgb_gamma_odd_size", 96, 15, TextureFormat::RGB24, ColorSpace::Gamma},
                      ConversionCase{"rgb_linear_small_panorama", 8, 20, TextureFormat::RGB24, ColorSpace::Linear},
                      // Every read near the panorama's end or its wrap-around column.
                      ConversionCase{"rgb_four_columns", 4, 6, TextureFormat::RGB24, ColorSpace::Linear},
                      // One row, two columns: each texel worked on its own.
                      ConversionCase{"rgba_one_row", 2, 5, TextureFormat::RGBA32, ColorSpace::Gamma}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanoramicToCubemapTest, GammaToLinearChangesColourButNotAlpha) {
    // In a picture of one colour a blend returns that same colour, so any change comes from the
    // colour conversion alone.
    auto panorama = Texture2D::FromPixels(4, 2, TextureFormat::RGBA32,
                                          std::vector<std::uint8_t>(4 * 2 * 4, 128));
    EXPECT_EQ(PanoramicToCubemap::Convert(panorama, 3)->GetPixel32(CubemapFace::PositiveZ, 1, 1),
              Color32(128, 128, 128, 128));
    // Stays in force to the end of the test, so the gamma check has to come before it.
    ColorSpaceScope linear(ColorSpace::Linear);
    // sRGB 128/255 is 0.2158 in linear light: 55.
    EXPECT_EQ(PanoramicToCubemap::Convert(panorama, 3)->GetPixel32(CubemapFace::PositiveZ, 1, 1),
              Color32(55, 55, 55, 128));
}

TEST(PanoramicToCubemapTest, FacesLookWhereTheirAxesPoint) {
    // Columns in four quarters (red, green, blue, white from u = 0), the top half bright.
    const int width = 64, height = 32;
    std::vector<std::uint8_t> pixels;
    const Color32 quarters[] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Color32 c = quarters[x * 4 / width];
            // Row 0 of the panorama is its bottom, so the bright upper half is y = 16 to 31.
            std::uint8_t alpha = y >= height / 2 ? 255 : 100;
            pixels.insert(pixels.end(), {c.r, c.g, c.b, alpha});
        }
    }
    auto cube = PanoramicToCubemap::Convert(Texture2D::FromPixels(width, height, TextureFormat::RGBA32, std::move(pixels)), 9);
    // Just right of each side face's centre: -X looks at u = 0+, +Z at 0.25+, +X at 0.5+, -Z at
    // 0.75+, so turning right runs through the quarters in order.
    struct Case {
        CubemapFace face;
        Color32 quarter;
    } sides[] = {{CubemapFace::NegativeX, quarters[0]},
                 {CubemapFace::PositiveZ, quarters[1]},
                 {CubemapFace::PositiveX, quarters[2]},
                 {CubemapFace::NegativeZ, quarters[3]}};
    for (const auto& side : sides) {
        // Column 5 of 9 is one step right of the centre: a = 0.25 is about 14 degrees, or 2.5
        // columns of 64 into the quarter. At the centre column itself the blend would mix two
        // quarters, such as columns 63 and 0 (white and red) on -X.
        Color32 got = cube->GetPixel32(side.face, 5, 4);
        // Alpha is left out because row 4 is at the horizon, where the bright and dark halves
        // blend.
        EXPECT_EQ(Color32(got.r, got.g, got.b), side.quarter) << int(side.face);
    }
    // Row 0 is the top of a side face (bright half), the last row the bottom.
    EXPECT_EQ(cube->GetPixel32(CubemapFace::PositiveX, 4, 0).a, 255);
    EXPECT_EQ(cube->GetPixel32(CubemapFace::PositiveX, 4, 8).a, 100);
    EXPECT_EQ(cube->GetPixel32(CubemapFace::PositiveY, 4, 4).a, 255);
    EXPECT_EQ(cube->GetPixel32(CubemapFace::NegativeY, 4, 4).a, 100);
}

struct IncrementalCase {
    const char* name;
    int width;
    TextureFormat format;
    int size;
    bool linear;
    unsigned threads;
};

// GoogleTest finds this by name and prints the case's name in its messages, instead of the bytes
// of the struct.
void PrintTo(const IncrementalCase& c, std::ostream* os) { *os << c.name; }

class IncrementalConversionTest : public ::testing::TestWithParam<IncrementalCase> {};

// The panorama is copied in bands, in a scrambled order and from several threads, into a buffer
// that starts black, each band told just after it is copied: a block converted before all of its
// rows were written would differ from the conversion of the whole picture.
TEST_P(IncrementalConversionTest, GivesTheFacesOfTheWholeConversion) {
    const IncrementalCase& c = GetParam();
    ColorSpaceScope space(c.linear ? ColorSpace::Linear : ColorSpace::Gamma);
    engine::WorkerPool::SetThreadCount(c.threads);
    auto panorama = NoisePanorama(c.width, c.format);
    // Converted from the complete picture by the one-call route, with the same colour space, so
    // both results should be identical.
    auto reference = PanoramicToCubemap::Convert(panorama, c.size);

    const int height = panorama->Height();
    const std::size_t rowBytes = std::size_t(c.width) * std::size_t(engine::BytesPerPixel(c.format));
    const auto source = panorama->RawData();
    std::vector<std::uint8_t> written(source.size(), 0);
    std::vector<std::uint8_t> faces(std::size_t(c.size) * std::size_t(c.size) * 4 * 6, 0);
    // The conversion works straight on these two buffers, so they must outlive it. Being declared
    // after them, it is destroyed first, even if the test leaves early.
    PanoramicToCubemap::IncrementalConversion conversion(written.data(), c.width, height,
                                                         engine::BytesPerPixel(c.format), c.size, c.linear,
                                                         faces.data());
    constexpr int kBand = 1;  // a row at a time: a block that ran one row early shows
    std::vector<int> bands;
    for (int first = 0; first < height; first += kBand) bands.push_back(first);
    // The seed is fixed, so a run feeds the rows in the same shuffled list each time; only the
    // timing of the threads varies.
    std::mt19937 random(3);
    std::shuffle(bands.begin(), bands.end(), random);
    std::atomic<std::size_t> next{0};
    auto feed = [&] {
        // Each post-increment hands an index to one thread only, so no row is copied twice or left
        // out. A thread stops at its first index past the end.
        for (std::size_t i = next++; i < bands.size(); i = next++) {
            const int first = bands[i], count = std::min(kBand, height - first);
            std::memcpy(written.data() + std::size_t(first) * rowBytes, source.data() + std::size_t(first) * rowBytes,
                        std::size_t(count) * rowBytes);
            // Must follow the copy: once a row is reported, a worker may read it. The three
            // feeding threads make this call at the same time, so it has to cope with concurrent
            // callers.
            conversion.RowsWritten(first, count);
        }
    };
    std::thread a(feed), b(feed);
    // The test's own thread feeds rows too, as the third.
    feed();
    a.join();
    b.join();
    // Called after both joins, when every row has been copied and reported. The faces are read
    // only after it returns.
    conversion.Finish();
    // Reset before the comparison, because a failing ASSERT_TRUE returns at once and would leave
    // the thread count to later tests.
    engine::WorkerPool::SetThreadCount(0);
    for (int face = 0; face < 6; ++face) {
        const auto expected = reference->FacePixels(face);
        // The faces lie one after another without gaps: with size 48 each takes 48 * 48 * 4 = 9216
        // bytes, so face 2 starts at 18432. No tolerance here, unlike the comparison with the
        // formulas.
        ASSERT_TRUE(std::equal(expected.begin(), expected.end(), faces.begin() + std::ptrdiff_t(expected.size()) * face))
            << "face " << face;
    }
}

// The cases vary what could upset the division into blocks: an odd face size with a width that
// isn't a power of two, and a pool of a single thread.
INSTANTIATE_TEST_SUITE_P(
    Panoramas, IncrementalConversionTest,
    ::testing::Values(IncrementalCase{"Rgb", 256, TextureFormat::RGB24, 48, false, 4},
                      IncrementalCase{"RgbaOddFaceLinear", 200, TextureFormat::RGBA32, 37, true, 3},
                      IncrementalCase{"OneThread", 128, TextureFormat::RGB24, 16, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PanoramicToCubemapTest, AnIncrementalConversionLeftUnfinishedStopsItsWork) {
    engine::WorkerPool::SetThreadCount(4);
    auto panorama = NoisePanorama(512, TextureFormat::RGB24);
    // Held by pointer so that the buffer can be freed in the middle of the test, which makes a
    // late write detectable.
    auto faces = std::make_unique<std::vector<std::uint8_t>>(std::size_t(128) * 128 * 4 * 6);
    {
        PanoramicToCubemap::IncrementalConversion conversion(panorama->RawData().data(), 512, 256, 3, 128, false,
                                                             faces->data());
        // 56 of the 256 rows never come, so the conversion can't complete. The closing brace then
        // destroys it without Finish, while workers may still be busy with blocks that were ready.
        conversion.RowsWritten(0, 200);
    }
    faces.reset();  // nothing may write here any more (AddressSanitizer watches)
    engine::WorkerPool::SetThreadCount(0);
    EXPECT_THROW(PanoramicToCubemap::IncrementalConversion(nullptr, 512, 256, 3, 128, false, nullptr),
                 std::invalid_argument);
}

TEST(PanoramicToCubemapTest, AnUnreadablePanoramaFails) {
    auto panorama = NoisePanorama(16, TextureFormat::RGBA32);
    // The second argument gives up the readable copy of the pixels. The texture object still
    // exists, which is why this is a runtime_error, while a null panorama or a size of 0 is an
    // invalid_argument.
    panorama->Apply(false, true);
    EXPECT_THROW(PanoramicToCubemap::Convert(panorama, 4), std::runtime_error);
    EXPECT_THROW(PanoramicToCubemap::Convert(nullptr, 4), std::invalid_argument);
    EXPECT_THROW(PanoramicToCubemap::Convert(NoisePanorama(16, TextureFormat::RGBA32), 0), std::invalid_argument);
    // Taps keep rows and columns in 16 bits.
    auto wide = Texture2D::FromPixels(65536, 1, TextureFormat::RGB24, std::vector<std::uint8_t>(65536 * 3));
    EXPECT_THROW(PanoramicToCubemap::Convert(wide, 4), std::invalid_argument);
}

TEST(PanoramicToCubemapTest, TheTableCacheKeepsTheMostRecentTablesWithinItsBudgetOfBytes) {
    // A local destructor restores the budget even when one of the ASSERTs below ends the test
    // early.
    struct RestoreBudget {
        ~RestoreBudget() { PanoramicToCubemap::SetTableCacheBudget(PanoramicToCubemap::kTableCacheBudget); }
    } restore;
    // A budget of 0 empties the cache of whatever earlier tests left, so the sizes measured below
    // start from zero.
    PanoramicToCubemap::SetTableCacheBudget(0);
    ASSERT_EQ(PanoramicToCubemap::CachedTableBytes(), 0u);
    // 1 GiB is ample for both sets of tables, so nothing is dropped while their sizes are
    // measured.
    PanoramicToCubemap::SetTableCacheBudget(std::size_t(1) << 30);
    auto panorama = NoisePanorama(64, TextureFormat::RGBA32);
    auto faces = [](const Ref<Cubemap>& cube) {
        std::vector<std::uint8_t> bytes;
        for (int face = 0; face < 6; ++face) bytes.insert(bytes.end(), cube->FacePixels(face).begin(), cube->FacePixels(face).end());
        return bytes;
    };

    PanoramicToCubemap::Convert(panorama, 16);
    const std::size_t small = PanoramicToCubemap::CachedTableBytes();
    PanoramicToCubemap::Convert(panorama, 32);
    // The cache reports only its total, so the share of the size 32 tables is found by
    // subtraction.
    const std::size_t large = PanoramicToCubemap::CachedTableBytes() - small;
    ASSERT_GT(small, 0u);
    ASSERT_GT(large, small);

    // Tables larger than the budget serve their conversion and are not kept.
    PanoramicToCubemap::SetTableCacheBudget(small + large);
    const auto once = faces(PanoramicToCubemap::Convert(panorama, 64));
    // The unchanged total shows that the size 64 tables weren't kept and didn't push out the
    // smaller ones either. The next line builds them again and must get the same bytes.
    EXPECT_EQ(PanoramicToCubemap::CachedTableBytes(), small + large);
    EXPECT_EQ(faces(PanoramicToCubemap::Convert(panorama, 64)), once);

    // A smaller budget drops the least recently used first.
    PanoramicToCubemap::SetTableCacheBudget(large + small / 2);
    // The budget of large + small / 2 has room for the size 32 tables but not for both sets.
    EXPECT_EQ(PanoramicToCubemap::CachedTableBytes(), large) << "the 16 tables were the older";
    // Brings the size 16 tables back as the newest. Both sets together are over the budget by
    // about half of small, so the size 32 tables go.
    PanoramicToCubemap::Convert(panorama, 16);
    EXPECT_EQ(PanoramicToCubemap::CachedTableBytes(), small) << "now the 32 tables are";
}

// A device that runs compute shaders as far as the conversion can tell: it records what the
// kernel path asks of it.
class RecordingDevice : public engine::NullGraphicsDevice {
public:
    // This answer is what makes the conversion choose the kernel when it is given a shader.
    bool SupportsComputeShaders() const override { return true; }
    bool CreateRenderTexture(engine::RenderTexture& texture) override {
        created.push_back(&texture);
        return true;
    }
    void ReleaseRenderTexture(engine::RenderTexture&) override { ++released; }
    void Dispatch(engine::ComputeShader& shader, int kernel, int x, int y, int z) override {
        // The bindings are read during the dispatch, because the conversion destroys its temporary
        // textures before it returns.
        groups = {x, y, z};
        source = shader.GetTexture(kernel, "_PanoramicTexture");
        target = shader.GetTexture(kernel, "_CubemapTexture");
        sizeSetting = shader.GetInt("_Size");
    }
    void CopyTexture(engine::Texture& from, int fromElement, int, engine::Texture& to, int toElement, int) override {
        // The faces must be copied from the very texture that the kernel wrote to.
        EXPECT_EQ(&from, target.Get());
        EXPECT_EQ(to.Dimension(), engine::TextureDimension::Cube);
        copies.push_back({fromElement, toElement});
    }
    bool ConvertTexture(engine::Texture& from, engine::Texture& to) override {
        // Counts the call and passes it on, so the base class still decides the result.
        ++conversions;
        return NullGraphicsDevice::ConvertTexture(from, to);
    }

    std::vector<engine::RenderTexture*> created;
    int released = 0, conversions = 0, sizeSetting = 0;
    glm::ivec3 groups{0};
    // A Ref tests false once its object is destroyed, yet Shared() still reaches the object. The
    // tests use both: to prove the clean-up, and to read the target's settings afterwards.
    Ref<engine::Texture> source, target;
    std::vector<std::pair<int, int>> copies;
};

class KernelPathTest : public ::testing::Test {
protected:
    void SetUp() override { engine::GraphicsDevice::SetCurrent(device); }
    void TearDown() override { engine::GraphicsDevice::SetCurrent(nullptr); }

    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
    // CSMain is deliberately not the first kernel, so its index is 1 and has to be looked up by
    // name.
    Ref<engine::ComputeShader> shader = engine::MakeObject<engine::ComputeShader>(
        "PanoramicToCubemap", std::vector<std::string>{"Other", "CSMain"});
};

TEST_F(KernelPathTest, An8BitSrgbPanoramaIsBoundAsItIs) {
    auto panorama = NoisePanorama(32, TextureFormat::RGBA32);
    auto cube = PanoramicToCubemap::Convert(panorama, shader, 20);
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->Size(), 20);
    EXPECT_EQ(device->conversions, 0);
    EXPECT_EQ(device->source, Ref<engine::Texture>(panorama));
    // Groups of 8 x 8 threads, rounded up so that the last 4 rows and columns are covered too.
    EXPECT_EQ(device->groups, glm::ivec3(3, 3, 6));
    EXPECT_EQ(device->sizeSetting, 20);

    // One texture array with six slices serves all the faces, instead of one target per face.
    ASSERT_EQ(device->created.size(), 1u);
    auto* target = static_cast<engine::RenderTexture*>(device->target.Shared().get());
    EXPECT_EQ(target->RenderDimension(), engine::TextureDimension::Tex2DArray);
    EXPECT_EQ(target->VolumeDepth(), 6);
    // A compute shader can write only to a texture created with random write enabled.
    EXPECT_TRUE(target->EnableRandomWrite());
    EXPECT_FALSE(target->UseMipMap());
    EXPECT_EQ(target->DepthBits(), 0);
    EXPECT_EQ(target->Width(), 20);
    EXPECT_EQ(device->released, 1);
    EXPECT_FALSE(device->target);  // destroyed after the copies

    std::vector<std::pair<int, int>> faces;
    for (int f = 0; f < 6; ++f) faces.push_back({f, f});
    // Slice f goes to cube face f, each once and in order, so the kernel must number its slices as
    // CubemapFace does.
    EXPECT_EQ(device->copies, faces);
    EXPECT_TRUE(panorama);
}

TEST_F(KernelPathTest, OtherFormatsGoThroughATemporaryCopy) {
    for (bool rgb : {true, false}) {
        // Two separate reasons for a copy: the first panorama has three channels, the second has
        // the right format but is marked linear rather than sRGB.
        auto panorama = rgb ? NoisePanorama(32, TextureFormat::RGB24)
                            : Texture2D::FromPixels(2, 2, TextureFormat::RGBA32, std::vector<std::uint8_t>(16), {.linear = true});
        // Both rounds share the fixture's one device, so the count has to start again.
        device->conversions = 0;
        PanoramicToCubemap::Convert(panorama, shader, 8);
        EXPECT_EQ(device->conversions, 1) << rgb;
        // The kernel read the copy, not the caller's panorama, which must still be alive at the
        // end of the round.
        EXPECT_NE(device->source.Shared(), panorama.Shared()) << rgb;
        EXPECT_FALSE(device->source) << "the copy is destroyed afterwards";
        EXPECT_TRUE(panorama);
    }
}

TEST_F(KernelPathTest, WithoutAKernelTheCpuPathRuns) {
    auto panorama = NoisePanorama(32, TextureFormat::RGBA32);
    // The device supports compute here, so the missing shader alone sends the conversion to the
    // CPU, and no render texture is created.
    auto cube = PanoramicToCubemap::Convert(panorama, nullptr, 8);
    EXPECT_TRUE(device->created.empty());
    EXPECT_EQ(cube->GetPixel32(CubemapFace::PositiveX, 0, 0), PanoramicToCubemap::Convert(panorama, 8)->GetPixel32(CubemapFace::PositiveX, 0, 0));

    // Now the reverse: a shader is given, but no device can run it. The conversion must take the
    // CPU route instead of failing.
    engine::GraphicsDevice::SetCurrent(nullptr);  // no compute support
    PanoramicToCubemap::Convert(panorama, shader, 8);
    EXPECT_TRUE(device->created.empty());
}

}  // namespace
}  // namespace vellacor
