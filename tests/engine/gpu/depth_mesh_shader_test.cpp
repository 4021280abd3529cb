// The depth-mesh program's vertex stage against BakeDepth: with "_DepthMode" 1 each vertex moves
// exactly as the CPU bake moves it; with 0 the vertices stay as they are.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "engine/render/builtin_shaders.hpp"
#include "engine/render/material.hpp"
#include "engine/render/material_property_block.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/generation/bake_depth.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"
#include "service/panorama_painter.hpp"
#include "tests/engine/gpu/gl_test_fixture.hpp"

namespace {
using engine::Ref;
using engine::Texture2D;
using engine::TextureFormat;

// A painted depth map (bright near, dark far), grey in every channel, bottom row first.
Ref<Texture2D> PaintedDepthMap(int width) {
    int height = width / 2;
    service::PanoramaPainter painter(service::SceneRecipe::FromText("city by the ocean", "", {}), 5);
    auto grey = service::DepthTo8Bit(painter.PaintDepth16(width));
    std::vector<std::uint8_t> rgb(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t g = grey[std::size_t(height - 1 - y) * std::size_t(width) + std::size_t(x)];
            std::uint8_t* p = &rgb[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            p[0] = std::uint8_t(255 - g);  // red and blue differ so that only green can match
            p[1] = g;
            p[2] = std::uint8_t(g / 2);
        }
    }
    return Texture2D::FromPixels(width, height, TextureFormat::RGB24, std::move(rgb));
}

struct Case {
    const char* name;
    int subdivisions;
    float depthScale;
    engine::ColorSpace colorSpace;
    // World units. In linear colour space the GPU's sRGB decoding and pow() differ from the CPU's
    // by about 1e-4 of a depth value, which 1 / depth magnifies near the clamp.
    float tolerance;
};

class DepthShaderTest : public gltest::GlTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DepthShaderTest, DisplacementMatchesBakeDepth) {
    const Case& c = GetParam();
    engine::QualitySettings::SetActiveColorSpace(c.colorSpace);
    auto mesh = vellacor::TetrahedronMesh::GenerateMesh(c.subdivisions);
    auto depth = PaintedDepthMap(512);
    auto material = engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kDepthMesh));
    material->SetTexture("_DepthMap", depth);
    engine::MaterialPropertyBlock block;
    block.SetFloat("_DepthScale", c.depthScale);
    block.SetInt("_DepthMode", 1);

    auto gpu = device->CaptureDepthMeshVertices(*mesh, *material, &block);
    auto baked = vellacor::BakeDepth::Bake(mesh, depth, c.depthScale);
    auto cpu = baked->Vertices();
    ASSERT_EQ(gpu.size(), cpu.size());
    float worst = 0.0f;
    int radiiSeen = 0;
    for (std::size_t i = 0; i < gpu.size(); ++i) {
        worst = std::max(worst, glm::length(gpu[i] - cpu[i]));
        radiiSeen += std::abs(glm::length(cpu[i]) - c.depthScale) > 0.01f;
    }
    EXPECT_LT(worst, c.tolerance) << c.name;
    if (c.depthScale > 5.0f) {
        EXPECT_GT(radiiSeen, 0) << "the depth map should move some vertices off the clamp";
    }

    block.SetInt("_DepthMode", 0);
    auto unmoved = device->CaptureDepthMeshVertices(*mesh, *material, &block);
    auto original = mesh->Vertices();
    ASSERT_EQ(unmoved.size(), original.size());
    for (std::size_t i = 0; i < unmoved.size(); i += 97) ASSERT_EQ(unmoved[i], original[i]) << "vertex " << i;
}

INSTANTIATE_TEST_SUITE_P(Meshes, DepthShaderTest,
                         ::testing::Values(Case{"low_density_scale_10", 64, 10.0f, engine::ColorSpace::Gamma, 1e-3f},
                                           Case{"default_scale_3_clamps", 16, 3.0f, engine::ColorSpace::Gamma, 1e-3f},
                                           Case{"scale_7_linear_colour_space", 32, 7.0f, engine::ColorSpace::Linear, 7e-3f}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
