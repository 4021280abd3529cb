// A cube filled on the GPU keeps its faces there: its CPU pixels are read back once, when the
// CPU first asks for them, and always agree with the GPU copy (also when the device goes away
// first). GL objects and textures of a conversion go with it.

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/gpu/gl_kernels.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "tests/engine/gpu/gl_test_fixture.hpp"

namespace {
using engine::Cubemap;
using engine::CubemapFace;
using engine::Ref;
using engine::Texture2D;
using engine::TextureFormat;

constexpr int kFace = 32;

// A panorama with a different colour at every texel, so that a face read from the wrong place
// or not at all shows.
Ref<Texture2D> GradientPanorama() {
    const int width = 256, height = 128;
    std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(std::size_t(y) * width + std::size_t(x)) * 4];
            p[0] = std::uint8_t(x);
            p[1] = std::uint8_t(y * 2);
            p[2] = std::uint8_t((x * 3 + y) & 255);
            p[3] = 255;
        }
    }
    return Texture2D::FromPixels(width, height, TextureFormat::RGBA32, std::move(pixels));
}

class LazyReadBackTest : public gltest::GlTest {
protected:
    Ref<Cubemap> ConvertOnGpu() {
        auto cube = vellacor::PanoramicToCubemap::Convert(panorama, kernel, kFace);
        cube->SetName("Converted");
        return cube;
    }
    // Every face as the GPU holds it (reading it this way never touches the CPU pixels).
    std::vector<std::vector<std::uint8_t>> GpuFaces(Cubemap& cube) {
        std::vector<std::vector<std::uint8_t>> faces;
        for (int face = 0; face < 6; ++face) faces.push_back(device->ReadTexture(cube, face));
        return faces;
    }
    static std::vector<std::uint8_t> CpuFace(const Cubemap& cube, int face) {
        auto pixels = cube.FacePixels(face);
        return {pixels.begin(), pixels.end()};
    }

    Ref<Texture2D> panorama = GradientPanorama();
    Ref<engine::ComputeShader> kernel = engine::GlKernels::PanoramicToCubemap();
};

struct Access {
    const char* name;
    std::function<void(Cubemap&)> use;
};

TEST_F(LazyReadBackTest, EveryKindOfCpuAccessReadsTheGpuFacesBack) {
    const std::vector<Access> accesses = {
        {"FacePixels", [](Cubemap& c) { (void)c.FacePixels(CubemapFace::NegativeZ); }},
        {"const FacePixels", [](Cubemap& c) { (void)static_cast<const Cubemap&>(c).FacePixels(2); }},
        {"GetPixel32", [](Cubemap& c) { (void)c.GetPixel32(CubemapFace::PositiveY, 3, 4); }},
        {"GetPixel", [](Cubemap& c) { (void)c.GetPixel(CubemapFace::NegativeX, 0, 0); }},
        {"SetPixel", [](Cubemap& c) { c.SetPixel(CubemapFace::PositiveX, 1, 1, engine::Color(1, 0, 1, 1)); }},
    };
    for (const auto& access : accesses) {
        SCOPED_TRACE(access.name);
        auto cube = ConvertOnGpu();
        EXPECT_TRUE(cube->IsReadable());
        EXPECT_TRUE(cube->ReadBackPending()) << "the conversion reads nothing back by itself";
        auto onGpu = GpuFaces(*cube);
        access.use(*cube);
        EXPECT_FALSE(cube->ReadBackPending());
        for (int face = 0; face < 6; ++face) {
            auto cpu = CpuFace(*cube, face);
            if (std::string(access.name) == "SetPixel" && face == 0) {
                std::memcpy(&cpu[(1 * kFace + 1) * 4], &onGpu[0][(1 * kFace + 1) * 4], 4);  // the one texel written
            }
            EXPECT_EQ(cpu, onGpu[std::size_t(face)]) << "face " << face;
        }
        engine::Object::DestroyImmediate(cube);
    }
}

TEST_F(LazyReadBackTest, TheReadBackHappensOnceAndCpuWritesReachTheGpuOnApply) {
    auto cube = ConvertOnGpu();
    const auto version = cube->Version();
    auto before = cube->GetPixel32(CubemapFace::PositiveZ, 5, 6);
    EXPECT_EQ(cube->Version(), version) << "a read-back is not a change: nothing is uploaded again";
    // A write without Apply is still there at the next access: the pixels are not read again.
    cube->SetPixel(CubemapFace::PositiveZ, 5, 6, engine::Color(0, 1, 0, 1));
    EXPECT_EQ(cube->GetPixel32(CubemapFace::PositiveZ, 5, 6).g, 255);
    EXPECT_NE(device->ReadTexture(*cube, 4)[(6 * kFace + 5) * 4 + 1], 255) << "not applied yet";
    cube->Apply(false);
    auto onGpu = device->ReadTexture(*cube, 4);
    EXPECT_EQ(onGpu[(6 * kFace + 5) * 4 + 0], 0);
    EXPECT_EQ(onGpu[(6 * kFace + 5) * 4 + 1], 255);
    EXPECT_NE(before.g, 255);
}

TEST_F(LazyReadBackTest, MakingItNonReadableKeepsTheGpuCopyWithoutReadingIt) {
    auto cube = ConvertOnGpu();
    auto onGpu = GpuFaces(*cube);
    cube->Apply(false);  // nothing on the CPU can have changed: still pending
    EXPECT_TRUE(cube->ReadBackPending());
    cube->Apply(false, true);
    EXPECT_FALSE(cube->IsReadable());
    EXPECT_FALSE(cube->ReadBackPending());
    EXPECT_THROW((void)cube->FacePixels(0), std::runtime_error);
    EXPECT_EQ(GpuFaces(*cube), onGpu);
}

TEST_F(LazyReadBackTest, TheSkyLightIsBakedFromTheGpuWithoutAReadBack) {
    auto cube = ConvertOnGpu();
    auto sky = engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kSkyboxCubemap));
    sky->SetTexture("_Tex", cube);
    engine::RenderSettings::SetSkybox(sky);
    engine::DynamicGI::UpdateEnvironment();
    EXPECT_TRUE(cube->ReadBackPending());
    glm::vec3 ambient = device->Ambient().ambientColor;
    EXPECT_GT(ambient.r + ambient.g + ambient.b, 0.05f) << "the faces were sampled on the GPU";
}

TEST_F(LazyReadBackTest, ADeviceThatGoesReadsItsPendingTexturesBackFirst) {
    auto cube = ConvertOnGpu();
    auto onGpu = GpuFaces(*cube);
    auto converted = engine::MakeObject<Texture2D>(4, 2, TextureFormat::RGBA32);
    auto rgb = Texture2D::FromPixels(4, 2, TextureFormat::RGB24, std::vector<std::uint8_t>(24, 77));
    ASSERT_TRUE(device->ConvertTexture(*rgb, *converted));
    EXPECT_TRUE(converted->ReadBackPending());

    engine::GlGraphicsDevice::Uninstall();
    EXPECT_FALSE(cube->ReadBackPending());
    EXPECT_FALSE(converted->ReadBackPending());
    for (int face = 0; face < 6; ++face) EXPECT_EQ(CpuFace(*cube, face), onGpu[std::size_t(face)]) << "face " << face;
    auto raw = converted->RawData();
    EXPECT_EQ(raw[0], 77);
    EXPECT_EQ(raw[3], 255);
}

TEST_F(LazyReadBackTest, TenConversionsLeaveNoTexturesOrGlObjectsBehind) {
    // The kernel's programs and the panorama's upload stay for the session; take them first.
    engine::Object::DestroyImmediate(ConvertOnGpu());
    const std::size_t objects = engine::Object::LiveCount();
    const std::size_t textures = engine::Texture::LiveTextureCount();
    const std::size_t glTextures = engine::GlGraphicsDevice::LiveGlTextureCount();
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        auto cube = ConvertOnGpu();
        if (i % 2) (void)cube->FacePixels(0);
        engine::Object::DestroyImmediate(cube);
        cube.Reset();
        EXPECT_EQ(engine::Object::LiveCount(), objects);
        EXPECT_EQ(engine::Texture::LiveTextureCount(), textures);
        EXPECT_EQ(engine::GlGraphicsDevice::LiveGlTextureCount(), glTextures);
    }
}

}  // namespace
