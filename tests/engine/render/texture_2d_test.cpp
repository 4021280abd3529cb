/*
 * Checks how pixels are stored, sampled and released on the CPU side. 2D textures keep their
 * bottom row first while cubemap faces keep their top row first, so the same coordinates mean
 * different rows in the two. Sampling blends between texel centres, wrapping across and clamping
 * vertically. Once the pixels are handed to the device, reads throw.
 */
#include "engine/render/texture_2d.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/render/cubemap.hpp"

namespace engine {
namespace {

// 4 x 2 RGBA texture: bottom row red levels 0, 40, 80, 120; top row 200, 210, 220, 230.
Ref<Texture2D> TwoRows() {
    std::vector<std::uint8_t> pixels;
    // Only red varies, so a single channel identifies the texel; green, blue and alpha stay
    // constant.
    for (int level : {0, 40, 80, 120, 200, 210, 220, 230}) {
        pixels.insert(pixels.end(), {std::uint8_t(level), 7, 9, 255});
    }
    return Texture2D::FromPixels(4, 2, TextureFormat::RGBA32, std::move(pixels));
}

// Scales back to byte levels so that expectations can be written as the numbers used in TwoRows.
float Red(const Color& c) { return c.r * 255.0f; }

TEST(Texture2DTest, RowsAreStoredBottomFirst) {
    auto texture = TwoRows();
    EXPECT_FLOAT_EQ(Red(texture->GetPixel(1, 0)), 40);   // first row given = bottom
    EXPECT_FLOAT_EQ(Red(texture->GetPixel(1, 1)), 210);  // v near 1 = top
    // The centre of texel 1 in a row of four is (1 + 0.5) / 4 = 0.375, and the centre of the
    // bottom of two rows is 0.25, so no neighbour is blended in.
    EXPECT_NEAR(Red(texture->GetPixelBilinear(0.375f, 0.25f)), 40, 1e-3);
    EXPECT_NEAR(Red(texture->GetPixelBilinear(0.375f, 0.75f)), 210, 1e-3);
    // Index 5 is row 1 * width 4 + column 1.
    EXPECT_EQ(texture->GetPixels32()[5], Color32(210, 7, 9, 255));
}

TEST(Texture2DTest, BilinearSamplingUsesTexelCentresClampsVerticallyAndWrapsAcross) {
    auto texture = TwoRows();
    // The position in texels is u * 4 - 0.5. For u = 0.25 that is 0.5, halfway between 0 and 40,
    // which gives 20. For u = 0 it is -0.5, halfway between the last column (120) and the first
    // (0), which gives 60.
    struct Case {
        const char* name;
        float u, v, red;
    } cases[] = {
        {"between two texel centres", 0.25f, 0.25f, 20},
        {"centre of the texture", 0.5f, 0.5f, (40 + 80 + 210 + 220) / 4.0f},
        {"below the bottom row clamps", 0.125f, -3.0f, 0},
        {"above the top row clamps", 0.125f, 1.0f, 200},
        {"left edge blends with the right column", 0.0f, 0.25f, 60},
        {"one turn further is the same", 1.25f, 0.25f, 20},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Red(texture->GetPixelBilinear(c.u, c.v)), c.red, 1e-3) << c.name;
    }
}

TEST(Texture2DTest, Rgb24ReadsOpaqueAndConvertsBackToBytes) {
    auto texture = Texture2D::FromPixels(2, 1, TextureFormat::RGB24, {10, 20, 30, 40, 50, 60});
    EXPECT_EQ(texture->GetPixels32()[1], Color32(40, 50, 60, 255));
    texture->SetPixel(0, 0, Color(1.0f, 0.5f, 0.0f, 0.0f));
    // 0.5 * 255 = 127.5 is rounded up to 128. The alpha of 0 is lost because the format has no
    // room for it, so the pixel reads as opaque.
    EXPECT_EQ(texture->GetPixels32()[0], Color32(255, 128, 0, 255));
}

TEST(Texture2DTest, PixelsOfTheWrongSizeAreRefused) {
    // 4 * 2 texels of 4 bytes need 32 bytes, so 31 is one short; likewise 7 colours are one short
    // of 8 below.
    EXPECT_THROW(Texture2D::FromPixels(4, 2, TextureFormat::RGBA32, std::vector<std::uint8_t>(31)),
                 std::invalid_argument);
    EXPECT_THROW(TwoRows()->SetPixels32(std::vector<Color32>(7)), std::invalid_argument);
    EXPECT_THROW(Texture2D(0, 4), std::invalid_argument);
}

TEST(Texture2DTest, ApplyBumpsTheVersionAndCanHandThePixelsToTheDevice) {
    auto texture = TwoRows();
    auto before = texture->Version();
    texture->Apply();
    EXPECT_GT(texture->Version(), before);
    EXPECT_TRUE(texture->IsReadable());

    // The second argument gives up the CPU copy, after which the pixel reads below throw.
    texture->Apply(false, true);
    EXPECT_FALSE(texture->IsReadable());
    EXPECT_THROW(texture->GetPixel(0, 0), std::runtime_error);
    EXPECT_THROW(texture->GetPixelBilinear(0.5f, 0.5f), std::runtime_error);
    EXPECT_THROW(texture->RawData(), std::runtime_error);
}

TEST(CubemapTest, FacesFollowOneAnotherWithTheTopRowFirst) {
    Cubemap cube(3);
    cube.SetPixel(CubemapFace::NegativeY, 2, 0, Color(1, 0, 0, 1));
    auto face = cube.FacePixels(CubemapFace::NegativeY);
    // NegativeY is face 3, so three faces of 3 * 3 texels at 4 bytes precede it: 108 bytes in one
    // continuous block.
    EXPECT_EQ(face.data() - cube.FacePixels(0).data(), std::ptrdiff_t(3 * 3 * 4 * 3));
    EXPECT_EQ(face[2 * 4], 255);  // (2, 0): the third texel of the first (top) row
    EXPECT_EQ(cube.GetPixel32(CubemapFace::NegativeY, 2, 0), Color32(255, 0, 0, 255));
    EXPECT_EQ(cube.GetPixel32(CubemapFace::PositiveX, 0, 0), Color32(0, 0, 0, 0));
    // The six faces are numbered 0 to 5, and with a size of 3 the columns run from 0 to 2.
    EXPECT_THROW(cube.FacePixels(6), std::out_of_range);
    EXPECT_THROW(cube.GetPixel(CubemapFace::PositiveX, 3, 0), std::out_of_range);
}

}  // namespace
}  // namespace engine
