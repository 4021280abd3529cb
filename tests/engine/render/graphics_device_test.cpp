/*
 * Pins down what works without a real graphics device. Compute kernels can be looked up but not
 * dispatched, while copies and conversions between CPU textures still run, including the row flip
 * between 2D textures and cubemaps. Render textures are refused as partners in both operations,
 * and their shape is locked once they are created.
 */
#include "engine/render/graphics_device.hpp"

#include <gtest/gtest.h>

#include "engine/render/compute_shader.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/graphics.hpp"
#include "engine/render/render_texture.hpp"
#include "engine/render/texture_2d.hpp"

namespace engine {
namespace {

TEST(NullGraphicsDeviceTest, IsCurrentByDefaultAndRunsNoComputeShaders) {
    auto& device = GraphicsDevice::Current();
    EXPECT_EQ(device.Name(), "null");
    EXPECT_FALSE(device.SupportsComputeShaders());
    EXPECT_TRUE(device.RenderPipelineAssetTypeName().empty());  // the built-in pipeline

    ComputeShader shader("convert", {"CSMain"});
    EXPECT_EQ(shader.FindKernel("CSMain"), 0);
    EXPECT_THROW(shader.FindKernel("Other"), std::invalid_argument);
    // Kernel 0 exists, so it is the missing device support that throws here, with a different
    // exception type from the unknown name above.
    EXPECT_THROW(shader.Dispatch(0, 1, 1, 1), std::runtime_error);
}

TEST(NullGraphicsDeviceTest, CopiesBetweenCpuTexturesKeepEachOnesRowOrder) {
    // Bottom row red, top row green.
    auto flat = Texture2D::FromPixels(2, 2, TextureFormat::RGBA32,
                                      {255, 0, 0, 255, 255, 0, 0, 255, 0, 255, 0, 255, 0, 255, 0, 255});
    Cubemap cube(2);
    // Element 3 is the NegativeY face. A Texture2D stores its bottom row first and a cubemap its
    // top row first, so the copy must reverse the rows: green, the second row of the bytes,
    // becomes row 0 of the face.
    Graphics::CopyTexture(*flat, 0, 0, cube, 3, 0);
    EXPECT_EQ(cube.GetPixel32(CubemapFace::NegativeY, 0, 0), Color32(0, 255, 0, 255));  // top row
    EXPECT_EQ(cube.GetPixel32(CubemapFace::NegativeY, 1, 1), Color32(255, 0, 0, 255));

    auto rgb = Texture2D::FromPixels(1, 1, TextureFormat::RGB24, {1, 2, 3});
    Texture2D rgba(1, 1);
    EXPECT_TRUE(Graphics::ConvertTexture(*rgb, rgba));
    // The source has no alpha, so the conversion fills in 255.
    EXPECT_EQ(rgba.GetPixels32()[0], Color32(1, 2, 3, 255));
    EXPECT_THROW(Graphics::CopyTexture(*rgb, rgba), std::runtime_error);  // formats differ

    RenderTexture target(2, 2, 0);
    // Conversion reports an unsupported target by returning false, whereas a copy throws.
    EXPECT_FALSE(Graphics::ConvertTexture(*rgb, target));
    EXPECT_THROW(Graphics::CopyTexture(target, 0, 0, cube, 0, 0), std::runtime_error);
}

TEST(RenderTextureTest, ShapeIsFixedOnceCreated) {
    auto target = RenderTexture::GetTemporary(8, 8);
    target->SetDimension(TextureDimension::Tex2DArray);
    target->SetVolumeDepth(6);
    target->SetEnableRandomWrite(true);
    EXPECT_TRUE(target->Create());
    EXPECT_TRUE(target->IsCreated());
    EXPECT_THROW(target->SetVolumeDepth(2), std::logic_error);
    RenderTexture::ReleaseTemporary(target);
    // Releasing also empties the caller's handle, so the texture cannot be used through it
    // afterwards.
    EXPECT_FALSE(target);
    EXPECT_THROW(RenderTexture(8, 8, 12), std::invalid_argument);
}

}  // namespace
}  // namespace engine
