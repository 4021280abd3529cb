/*
 * Exercises the tetrahedron-based sphere from the subdivision table up to the finished mesh. Some
 * tests inspect a whole mesh from GenerateMesh: its counts, radius, facing and texture spread.
 * Others call the static steps directly on small hand-made inputs, where each expected point or
 * coordinate can be worked out on paper. One test joins the two by rebuilding the mesh from those
 * steps and demanding identical results. The tests share no state, so they can run in any order.
 */
#include "sdk/generation/tetrahedron_mesh.hpp"

#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>

#include "sdk/generation/mesh_density.hpp"

namespace vellacor {
namespace {
using engine::IndexFormat;

// The counts follow 12 * (s + 1)^2: four faces, (s + 1)^2 triangles on each, three vertices per
// triangle. For Low that is 12 * 65^2 = 50,700, which 16-bit indices can still address; Medium's
// 12 * 129^2 = 199,692 needs 32 bits. Density values outside the enumeration, such as 4 and -1,
// give 0 subdivisions, the bare tetrahedron of 12 vertices.
TEST(TetrahedronMeshTest, DensitiesGiveTheirSubdivisionsAndCounts) {
    struct Case {
        MeshDensity density;
        int subdivisions;
        std::size_t vertices;
        IndexFormat format;
    } cases[] = {
        {MeshDensity::Low, 64, 50'700, IndexFormat::UInt16},
        {MeshDensity::Medium, 128, 199'692, IndexFormat::UInt32},
        {MeshDensity::High, 256, 792'588, IndexFormat::UInt32},
        {MeshDensity::Epic, 768, 7'096'332, IndexFormat::UInt32},
        {MeshDensity(4), 0, 12, IndexFormat::UInt16},
        {MeshDensity(-1), 0, 12, IndexFormat::UInt16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SubdivisionsFor(c.density), c.subdivisions) << int(c.density);
        // Epic builds 7 million vertices: its generation is measured in the benchmarks instead.
        if (c.density == MeshDensity::Epic) continue;
        auto mesh = TetrahedronMesh::GenerateMesh(c.subdivisions);
        EXPECT_EQ(mesh->VertexCount(), c.vertices) << int(c.density);
        // There are as many indices as vertices because triangles do not share corners, even where
        // positions coincide.
        EXPECT_EQ(mesh->Triangles().size(), c.vertices) << int(c.density);
        EXPECT_EQ(mesh->GetIndexFormat(), c.format) << int(c.density);
        EXPECT_EQ(mesh->Name(), "Tetrahedron_" + std::to_string(c.subdivisions));
    }
    // Zero is the smallest accepted subdivision count; a negative one throws instead of being
    // clamped.
    EXPECT_THROW(TetrahedronMesh::GenerateMesh(-1), std::invalid_argument);
}

TEST(TetrahedronMeshTest, EveryVertexIsOnTheSphereAndEveryTriangleFacesTheCentre) {
    for (int s : {0, 5}) {
        auto mesh = TetrahedronMesh::GenerateMesh(s);
        auto p = mesh->Vertices();
        auto n = mesh->Normals();
        auto t = mesh->Triangles();
        for (std::size_t i = 0; i < p.size(); ++i) {
            EXPECT_NEAR(glm::length(p[i]), 3.0f, 1e-5f) << i;
            // The index list is simply 0, 1, 2, ..., so three consecutive vertices always form one
            // triangle. The loops that step by 3 rely on this.
            EXPECT_EQ(t[i], i);
        }
        for (std::size_t i = 0; i < p.size(); i += 3) {
            glm::vec3 centre = (p[i] + p[i + 1] + p[i + 2]) / 3.0f;
            // With the sphere centred on the origin, a negative dot product means the normal
            // points inwards, so the surface faces a viewer inside it.
            EXPECT_LT(glm::dot(n[i], centre), 0.0f) << "triangle " << i / 3 << " of s = " << s;
        }
        EXPECT_LT(glm::distance(mesh->GetBounds().center, glm::vec3(0)), 0.5f);
        EXPECT_EQ(mesh->Tangents().size(), p.size());
    }
}

// The mesh built by the step functions exactly as they are defined: points, projection, reversal,
// texture coordinates of the reversed list.
TEST(TetrahedronMeshTest, GenerateMeshEqualsItsStepFunctions) {
    for (int s : {0, 1, 2, 6, 11}) {
        auto points = TetrahedronMesh::CreateVertexBuffer(s, TetrahedronMesh::kVertices, TetrahedronMesh::kIndices);
        for (auto& p : points) {
            float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            // The comparison below is exact, so the order of float operations matters: divide by
            // the length first, then scale by 3. Folding both into one factor could change the
            // last bit and fail the test.
            p = glm::vec3(p.x / length, p.y / length, p.z / length) * 3.0f;
        }
        // Reversing the whole list flips each triangle's winding as well as the triangle order: a
        // b c d e f becomes f e d c b a. Triples stay together because the size is a multiple of
        // 3. Texture coordinates come afterwards, as they are computed per triple of the reversed
        // list.
        std::reverse(points.begin(), points.end());
        auto uvs = TetrahedronMesh::GenerateUVs(points);

        auto mesh = TetrahedronMesh::GenerateMesh(s);
        ASSERT_EQ(mesh->VertexCount(), points.size());
        for (std::size_t i = 0; i < points.size(); ++i) {
            ASSERT_EQ(mesh->Vertices()[i], points[i]) << "s = " << s << ", vertex " << i;
            ASSERT_EQ(mesh->UV()[i], uvs[i]) << "s = " << s << ", vertex " << i;
        }
    }
}

TEST(TetrahedronMeshTest, FaceSubdivisionOrder) {
    std::vector<glm::vec3> points;
    TetrahedronMesh::SubdivideFace({0, 0, 0}, {2, 0, 0}, {0, 2, 0}, 1, points);
    // n = 2: rows (0,0) (1,0) (2,0) / (0,1) (1,1) / (0,2); bands of 3 and 1 triangles.
    const std::vector<glm::vec3> expected = {
        {1, 0, 0}, {0, 1, 0}, {0, 0, 0},  // band 0, i = 0
        {1, 0, 0}, {1, 1, 0}, {0, 1, 0},  // i = 1
        {2, 0, 0}, {1, 1, 0}, {1, 0, 0},  // i = 2
        {1, 1, 0}, {0, 2, 0}, {0, 1, 0},  // band 1, i = 0
    };
    // Exact equality works here because the midpoints of edges of length 2 are whole numbers.
    EXPECT_EQ(points, expected);
    EXPECT_EQ(TetrahedronMesh::GetVertexByIndex(TetrahedronMesh::kVertices, 2), glm::vec3(-1, 1, -1));
    EXPECT_THROW(TetrahedronMesh::GetVertexByIndex(TetrahedronMesh::kVertices, 4), std::out_of_range);
}

TEST(TetrahedronMeshTest, UvExamples) {
    // Each point in a small triangle of its own, away from the seam unless it is the case.
    auto uvOf = [](glm::vec3 p, glm::vec3 q, glm::vec3 r) {
        std::vector<glm::vec3> points = {p, q, r};
        return TetrahedronMesh::GenerateUVs(points)[0];
    };
    // Together these points fix the mapping: -X lies at u = 0.5, +Z at 0.75, and height 0 at v =
    // 0.5.
    glm::vec2 west = uvOf({-3, 0, 0}, {-3, 0.1f, 0.1f}, {-3, -0.1f, 0.1f});
    EXPECT_FLOAT_EQ(west.x, 0.5f);
    EXPECT_FLOAT_EQ(west.y, 0.5f);
    EXPECT_FLOAT_EQ(uvOf({0, 0, 3}, {0.1f, 0.1f, 3}, {-0.1f, 0.1f, 3}).x, 0.75f);

    // The top pole takes its u from the centre of its triangle: a triangle leaning towards +Z
    // gives the u of the equator's +Z point, one leaning west that of the west point.
    for (auto [name, lean, u] : {std::tuple{"towards +Z", glm::vec3(0, 0, 1), 0.75f},
                                 std::tuple{"west", glm::vec3(-1, 0, 0), 0.5f}}) {
        // The side vector is horizontal and perpendicular to the lean, so adding and subtracting
        // it cancels out in the triangle's centre. For +Z the corners are (-1, 2, 1.5) and (1, 2,
        // 1.5), giving a centre of (0, 7/3, 1), which points exactly along the lean.
        const glm::vec3 side = glm::cross(lean, glm::vec3(0, 1, 0));
        std::vector<glm::vec3> pole = {{0, 3, 0}, glm::vec3(0, 2, 0) + 1.5f * lean + side,
                                       glm::vec3(0, 2, 0) + 1.5f * lean - side};
        auto uvs = TetrahedronMesh::GenerateUVs(pole);
        EXPECT_FLOAT_EQ(uvs[0].y, 1.0f) << name;
        EXPECT_NEAR(uvs[0].x, u, 1e-6f) << name;
    }
}

// The pole case agrees with u = azimuth / 2π + 0.5: -π/2 gives 0.25. At the seam, u = 0 and u = 1
// are the same direction, and the sign of the triangle's azimuth decides which one is used.
TEST(TetrahedronMeshTest, CorrectUvRules) {
    struct Case {
        const char* name;
        glm::vec2 uv;
        glm::vec3 point;
        float azimuth;
        float u;
    } cases[] = {
        {"a pole takes the triangle's azimuth", {0.3f, 1}, {0, 3, 0}, -1.5707964f, 0.25f},
        {"u = 1 in a triangle west of the seam becomes 0", {1, 0.5f}, {3, 0, 0}, -0.1f, 0},
        {"u = 1 in a triangle east of the seam stays", {1, 0.5f}, {3, 0, 0}, 0.1f, 1},
        {"any other u stays", {0.7f, 0.5f}, {1, 0, 1}, -2.0f, 0.7f},
    };
    for (const auto& c : cases) {
        glm::vec2 out = TetrahedronMesh::CorrectUV(c.uv, c.point, c.azimuth);
        EXPECT_FLOAT_EQ(out.x, c.u) << c.name;
        EXPECT_EQ(out.y, c.uv.y) << c.name;
    }
}

TEST(TetrahedronMeshTest, SeamTrianglesReachBeyondOneInsteadOfWrappingBack) {
    struct Case {
        const char* name;
        std::vector<float> u, expected;
    } cases[] = {
        {"straddling: the low side moves up", {0.95f, 0.05f, 0.15f}, {0.95f, 1.05f, 1.15f}},
        {"only values below 0.2 move", {0.95f, 0.05f, 0.5f}, {0.95f, 1.05f, 0.5f}},
        {"not straddling", {0.85f, 0.05f, 0.15f}, {0.85f, 0.05f, 0.15f}},
    };
    for (const auto& c : cases) {
        std::vector<glm::vec2> uvs;
        for (float u : c.u) uvs.push_back({u, 0.5f});
        // The three coordinates are changed in place as one triangle. A high value of 0.95
        // triggers the shift while 0.85 does not, even with 0.05 beside it.
        TetrahedronMesh::CorrectSeam(uvs);
        for (std::size_t k = 0; k < 3; ++k) EXPECT_FLOAT_EQ(uvs[k].x, c.expected[k]) << c.name << " " << k;
    }

    // Away from the poles (where any triangle spans a wide range of azimuths) no triangle of a
    // whole sphere spans more than a small part of the texture.
    auto mesh = TetrahedronMesh::GenerateMesh(16);
    auto uv = mesh->UV();
    std::size_t beyondOne = 0;
    for (std::size_t i = 0; i < uv.size(); i += 3) {
        float high = std::max({uv[i].x, uv[i + 1].x, uv[i + 2].x});
        float low = std::min({uv[i].x, uv[i + 1].x, uv[i + 2].x});
        bool midLatitude = true;
        // Keeps only triangles whose three corners all have v between 0.2 and 0.8.
        for (std::size_t k = i; k < i + 3; ++k) midLatitude = midLatitude && std::abs(uv[k].y - 0.5f) < 0.3f;
        if (midLatitude) {
            // A seam triangle left wrapped, say from 0.95 to 0.05, would span 0.9 and fail here.
            EXPECT_LT(high - low, 0.1f) << "triangle " << i / 3;
        }
        beyondOne += high > 1.0f;
    }
    // Proves that the sphere really contains shifted seam triangles, so the span check is not
    // passing for lack of them.
    EXPECT_GT(beyondOne, 0u);
}

}  // namespace
}  // namespace vellacor
