// The compute kernel against the CPU conversion on painted panoramas: both must give the same cube
// texel for texel (within 2/255 per channel on at least 99.9% of texels).

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/gpu/gl_kernels.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "service/panorama_painter.hpp"
#include "tests/engine/gpu/gl_test_fixture.hpp"

namespace {
using engine::ColorSpace;
using engine::Ref;
using engine::Texture2D;
using engine::TextureFormat;

// Paints a panorama twice as wide as it is high and repacks it as RGB24 or as four-byte texels.
// The same arguments are used for both conversions, so they start from one picture.
Ref<Texture2D> PaintedPanorama(const std::string& prompt, int width, TextureFormat format) {
    int height = width / 2;
    service::PanoramaPainter painter(service::SceneRecipe::FromText(prompt, "", {}), 11);
    std::vector<std::uint8_t> rgb = painter.PaintRgb8(width);  // top row first
    int bytes = format == TextureFormat::RGB24 ? 3 : 4;
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * std::size_t(bytes));
    for (int y = 0; y < height; ++y) {
        // The painter's top row becomes the texture's last row. At height 256, output row 0 reads
        // input row 255.
        const std::uint8_t* in = &rgb[std::size_t(height - 1 - y) * std::size_t(width) * 3];
        std::uint8_t* out = &pixels[std::size_t(y) * std::size_t(width) * std::size_t(bytes)];
        for (int x = 0; x < width; ++x) {
            std::memcpy(out + x * bytes, in + x * 3, 3);
            // Alpha runs from 200 to 255 along the diagonals, so a conversion that drops it or
            // fills in a constant would be noticed.
            if (bytes == 4) out[x * bytes + 3] = std::uint8_t(200 + (x + y) % 56);
        }
    }
    return Texture2D::FromPixels(width, height, format, std::move(pixels));
}

// Tallies one comparison. The worst value is the largest channel difference found on any texel, in
// steps of 1/255, and serves the failure message.
struct Agreement {
    std::size_t texels = 0;
    std::size_t within = 0;
    int worst = 0;
};

// A texel counts as within only if its largest channel difference is at most 2: differences of 0,
// 1, 3 and 0 fail it. Both cubes must have the same face size, since the length of the first
// drives the indexing of both.
Agreement Compare(const engine::Cubemap& gpu, const engine::Cubemap& cpu) {
    Agreement result;
    for (int face = 0; face < 6; ++face) {
        auto a = gpu.FacePixels(face), b = cpu.FacePixels(face);
        for (std::size_t i = 0; i < a.size(); i += 4) {
            int worst = 0;
            for (std::size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(a[i + c]) - int(b[i + c])));
            result.worst = std::max(result.worst, worst);
            result.within += worst <= 2;
            ++result.texels;
        }
    }
    return result;
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
struct Case {
    const char* name;
    const char* prompt;
    int panoramaWidth;
    TextureFormat format;
    int faceSize;
    ColorSpace colorSpace;
};

class ComputeConversionTest : public gltest::GlTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ComputeConversionTest, AgreesWithTheCpuPathTexelForTexel) {
    const Case& c = GetParam();
    // Set before any texture is made, so that both conversions run under the same colour space.
    // The fixture's TearDown puts Gamma back.
    engine::QualitySettings::SetActiveColorSpace(c.colorSpace);
    auto panorama = PaintedPanorama(c.prompt, c.panoramaWidth, c.format);
    auto kernel = engine::GlKernels::PanoramicToCubemap();

    // The overload with a kernel runs on the GPU, the one without it on the CPU.
    auto gpu = vellacor::PanoramicToCubemap::Convert(panorama, kernel, c.faceSize);
    auto cpu = vellacor::PanoramicToCubemap::Convert(panorama, c.faceSize);

    ASSERT_TRUE(gpu && cpu);
    EXPECT_EQ(gpu->Size(), c.faceSize);
    EXPECT_EQ(gpu->IsLinear(), cpu->IsLinear());
    // The CPU copy of the GPU result is what the GPU holds.
    auto onGpu = device->ReadTexture(*gpu, 4);
    // The sizes must match first, because memcmp reads that many bytes from both buffers.
    ASSERT_EQ(onGpu.size(), gpu->FaceBytes());
    EXPECT_EQ(0, std::memcmp(onGpu.data(), gpu->FacePixels(4).data(), onGpu.size()));

    Agreement agreement = Compare(*gpu, *cpu);
    double share = double(agreement.within) / double(agreement.texels);
    // For the 61-pixel faces there are 6 * 61 * 61 = 22326 texels, so up to 22 may differ by more
    // than 2.
    EXPECT_GE(share, 0.999) << c.name << ": worst difference " << agreement.worst << "/255";
    // The panorama is left as it was and still readable.
    EXPECT_TRUE(panorama->IsReadable());
}

INSTANTIATE_TEST_SUITE_P(
    Panoramas, ComputeConversionTest,
    ::testing::Values(Case{"rgb24_through_the_gpu_format_conversion", "sunset over the ocean", 1024,
                           TextureFormat::RGB24, 256, ColorSpace::Gamma},
                      Case{"rgba32_bound_directly", "city at night", 2048, TextureFormat::RGBA32, 512, ColorSpace::Gamma},
                      Case{"small_panorama_and_faces", "snowy forest", 512, TextureFormat::RGBA32, 64,
                           ColorSpace::Gamma},
                      Case{"linear_colour_space", "desert dunes", 1024, TextureFormat::RGBA32, 128, ColorSpace::Linear},
                      // Not a multiple of the 8x8 thread group: the last rows and columns too.
                      Case{"face_size_not_a_multiple_of_eight", "ocean", 512, TextureFormat::RGBA32, 61,
                           ColorSpace::Gamma}),
    [](const auto& info) { return std::string(info.param.name); });

using GpuFormatConversionTest = gltest::GlTest;

TEST_F(GpuFormatConversionTest, CopiesStoredValuesIntoRgba) {
    // Each row holds two RGB texels, 6 bytes. OpenGL's default row alignment is 4, so an upload
    // that assumed padded rows would shift the second row.
    std::vector<std::uint8_t> rgb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 250, 251, 252};
    auto source = Texture2D::FromPixels(2, 2, TextureFormat::RGB24, std::move(rgb));
    auto destination = engine::MakeObject<Texture2D>(2, 2, TextureFormat::RGBA32);
    ASSERT_TRUE(device->ConvertTexture(*source, *destination));
    // The colour bytes stay exactly as stored and the added alpha is 255.
    std::vector<std::uint8_t> expected = {10, 20, 30, 255, 40, 50, 60, 255, 70, 80, 90, 255, 250, 251, 252, 255};
    auto cpu = destination->RawData();
    // Both the CPU pixels and the GPU copy must hold the result.
    EXPECT_EQ(std::vector<std::uint8_t>(cpu.begin(), cpu.end()), expected);
    EXPECT_EQ(device->ReadTexture(*destination, 0), expected);
    // Different sizes are not a conversion.
    auto other = engine::MakeObject<Texture2D>(4, 2, TextureFormat::RGBA32);
    // A size mismatch is reported by returning false, whereas CopyTexture throws.
    EXPECT_FALSE(device->ConvertTexture(*source, *other));
}

}  // namespace
