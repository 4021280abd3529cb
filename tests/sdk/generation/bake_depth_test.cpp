/*
 * Checks BakeDepth at two levels: ComputeDepth on single vertices with known radii, then Bake on
 * whole tetrahedron meshes with small textures built in memory. The baked result is measured by
 * vertex length, since depth moves a vertex along its own direction. The per-vertex test uses
 * ComputeDepth to work out what Bake should give, so it relies on the first test having pinned
 * that function down. The active colour space is process-wide, and the test that changes it puts
 * Gamma back.
 */
#include "sdk/generation/bake_depth.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/render/quality_settings.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"

namespace vellacor {
namespace {
using engine::Ref;
using engine::Texture2D;

// Depth only in green: red and blue hold something else, which the bake must ignore.
Ref<Texture2D> UniformDepth(std::uint8_t green) {
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < 8 * 4; ++i) pixels.insert(pixels.end(), {std::uint8_t(255 - green), green, 7, 255});
    return Texture2D::FromPixels(8, 4, engine::TextureFormat::RGBA32, std::move(pixels));
}

TEST(BakeDepthTest, DepthGivesTheRadius) {
    // The radii follow 1 / depth plus the vertex's own length of 2, held between 0 and the limit
    // of 5. Depth 0.5 gives 2 + 2 = 4, depth 0.2 would give 7 and stops at 5, and depth -0.25
    // gives -4 + 2 = -2, which becomes 0.
    struct Case {
        float depth, radius;
    } cases[] = {{1.0f, 3.0f}, {0.5f, 4.0f}, {0.2f, 5.0f}, {0.0f, 5.0f}, {-1.0f, 1.0f}, {-0.25f, 0.0f}};
    for (const auto& c : cases) {
        glm::vec3 out = BakeDepth::ComputeDepth({0, 0}, {0, 0, -2}, c.depth, 5.0f);
        EXPECT_NEAR(out.z, -c.radius, 1e-5f) << c.depth;
        EXPECT_EQ(out.x, 0.0f);
    }
    // A vertex at the origin has no direction to move along, so it must stay at zero instead of
    // turning into NaN.
    EXPECT_EQ(BakeDepth::ComputeDepth({0, 0}, {0, 0, 0}, 1.0f, 5.0f), glm::vec3(0));
}

TEST(BakeDepthTest, BakedMeshIsANewMeshAtTheDepthRadius) {
    auto sphere = TetrahedronMesh::GenerateMesh(4);
    // Copied before the bake, because comparing the sphere with itself afterwards could not show
    // that Bake had written into it.
    std::vector<glm::vec3> before(sphere->Vertices().begin(), sphere->Vertices().end());

    auto baked = BakeDepth::Bake(sphere, UniformDepth(255), 5.0f);
    EXPECT_EQ(baked->Name(), "Tetrahedron_4_DepthBaked");
    EXPECT_EQ(baked->GetIndexFormat(), sphere->GetIndexFormat());
    ASSERT_EQ(baked->VertexCount(), sphere->VertexCount());
    for (std::size_t i = 0; i < baked->VertexCount(); ++i) {
        EXPECT_NEAR(glm::length(baked->Vertices()[i]), 3.0f, 1e-4f) << i;
        EXPECT_EQ(baked->UV()[i], sphere->UV()[i]);
        EXPECT_EQ(baked->Triangles()[i], sphere->Triangles()[i]);
    }
    EXPECT_EQ(baked->Normals().size(), baked->VertexCount());
    EXPECT_EQ(baked->Tangents().size(), baked->VertexCount());
    EXPECT_NEAR(baked->GetBounds().extents.x, 3.0f, 0.2f);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), sphere->Vertices().begin()));
}

// A depth map whose every texel differs: each vertex must take the bilinear sample under its own
// texture coordinates, wrapped as the map's wrap modes say (the sphere's seam triangles reach
// beyond u = 1).
TEST(BakeDepthTest, EachVertexTakesTheDepthUnderItsTextureCoordinates) {
    std::vector<std::uint8_t> pixels(13 * 7 * 3);
    std::uint32_t state = 99;
    for (auto& byte : pixels) {
        state = state * 1664525u + 1013904223u;
        byte = std::uint8_t(state >> 24);
    }
    auto map = Texture2D::FromPixels(13, 7, engine::TextureFormat::RGB24, std::move(pixels));
    auto sphere = TetrahedronMesh::GenerateMesh(7);
    for (auto wrap : {engine::TextureWrapMode::Repeat, engine::TextureWrapMode::Clamp}) {
        map->SetWrapModeU(wrap);
        auto baked = BakeDepth::Bake(sphere, map, 5.0f);
        for (std::size_t i = 0; i < sphere->VertexCount(); ++i) {
            glm::vec2 uv = sphere->UV()[i];
            glm::vec3 expected =
                BakeDepth::ComputeDepth(uv, sphere->Vertices()[i], map->GetPixelBilinear(uv.x, uv.y).g, 5.0f);
            ASSERT_LT(glm::distance(baked->Vertices()[i], expected), 1e-5f) << "vertex " << i << ", wrap " << int(wrap);
        }
    }
}

TEST(BakeDepthTest, LinearColourSpaceTurnsTheDepthToLinearFirst) {
    auto sphere = TetrahedronMesh::GenerateMesh(0);
    auto map = UniformDepth(128);
    float gammaDepth = 128.0f / 255.0f;
    // The limit of 10 keeps both radii unclamped: about 1.99 + 1 here, and about 4.63 + 1 in
    // linear space, which a limit of 5 would cut off.
    EXPECT_NEAR(glm::length(BakeDepth::Bake(sphere, map, 10.0f)->Vertices()[0]), 1.0f / gammaDepth + 1.0f, 1e-4f);
    engine::QualitySettings::SetActiveColorSpace(engine::ColorSpace::Linear);
    float linearDepth = engine::GammaToLinearSpace(gammaDepth);
    float radius = glm::length(BakeDepth::Bake(sphere, map, 10.0f)->Vertices()[0]);
    engine::QualitySettings::SetActiveColorSpace(engine::ColorSpace::Gamma);
    // The tolerance is wider because 1 / depth magnifies rounding more at the smaller linear depth
    // of about 0.216.
    EXPECT_NEAR(radius, 1.0f / linearDepth + 1.0f, 1e-3f);
}

TEST(BakeDepthTest, AnUnreadableDepthMapFailsAndMakesNoMesh) {
    auto map = UniformDepth(200);
    map->Apply(false, true);
    // Caught by hand instead of with EXPECT_THROW so that the message can be compared too.
    try {
        BakeDepth::Bake(TetrahedronMesh::GenerateMesh(0), map, 5.0f);
        FAIL() << "expected a failure";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Depth map is not readable!");
    }
}

}  // namespace
}  // namespace vellacor
