/*
 * Checks the rules a mesh keeps between its vertices, its indices and the data derived from them.
 * Bad input is refused with an exception, and a refused call leaves the previous state in place.
 * Normals, tangents and bounds are computed on request, tangents needing normals and texture
 * coordinates first. Changing the number of vertices discards the triangles and normals that
 * belonged to the old ones.
 */
#include "engine/render/mesh.hpp"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

namespace engine {
namespace {

// Makes points in a line along x. The tests that use them depend on the count, not on the shape,
// since triangles over them have no area.
Buffer<glm::vec3> Points(std::size_t count) {
    Buffer<glm::vec3> points;
    points.resize(count);
    for (std::size_t i = 0; i < count; ++i) points[i] = glm::vec3(float(i), 0.0f, 0.0f);
    return points;
}

TEST(MeshTest, SixteenBitIndicesHoldAtMost65535Vertices) {
    Mesh mesh("m");
    mesh.SetVertices(Points(65535));
    EXPECT_THROW(mesh.SetVertices(Points(65536)), std::invalid_argument);
    // The refused call must not have touched the vertices already stored.
    EXPECT_EQ(mesh.VertexCount(), 65535u);

    mesh.SetIndexFormat(IndexFormat::UInt32);
    mesh.SetVertices(Points(65536));
    // Going back to 16-bit indices would leave more vertices than they allow, so the format stays
    // as it was.
    EXPECT_THROW(mesh.SetIndexFormat(IndexFormat::UInt16), std::invalid_argument);
    EXPECT_EQ(mesh.GetIndexFormat(), IndexFormat::UInt32);
}

TEST(MeshTest, TrianglesMustBeWholeAndInRange) {
    Mesh mesh;
    mesh.SetVertices(Points(3));
    // With three vertices the highest valid index is 2, so 3 is the first one out of range.
    const std::uint32_t outOfRange[] = {0, 1, 3};
    const std::uint32_t partial[] = {0, 1};
    EXPECT_THROW(mesh.SetTriangles(outOfRange), std::invalid_argument);
    EXPECT_THROW(mesh.SetTriangles(partial), std::invalid_argument);
    const std::uint32_t good[] = {0, 1, 2};
    mesh.SetTriangles(good);
    EXPECT_EQ(mesh.Triangles().size(), 3u);
    // Only one list of triangles was set, so index 1 is past the end.
    EXPECT_THROW(mesh.Triangles(1), std::out_of_range);
    // One coordinate for three vertices; the counts have to match.
    const glm::vec2 tooFew[] = {{0, 0}};
    EXPECT_THROW(mesh.SetUVs(0, tooFew), std::invalid_argument);
}

// A unit square in the z = 0 plane, u along +x and v along +y, as two triangles that either
// share two corners or have their own.
struct SquareCase {
    const char* name;
    bool shared;
};

class SquareTest : public ::testing::TestWithParam<SquareCase> {};

TEST_P(SquareTest, NormalsTangentsAndBounds) {
    Mesh mesh;
    // Both layouts describe the same two triangles with the same winding: indices 0, 2, 1 give
    // (0,0,0), (0,1,0), (1,0,0), just as the first three unshared points do. The expected results
    // are therefore the same.
    if (GetParam().shared) {
        const glm::vec3 p[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        const glm::vec2 w[] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        const std::uint32_t t[] = {0, 2, 1, 1, 2, 3};
        mesh.SetVertices(p);
        mesh.SetUVs(0, w);
        mesh.SetTriangles(t);
    } else {
        const glm::vec3 p[] = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
        const glm::vec2 w[] = {{0, 0}, {0, 1}, {1, 0}, {1, 0}, {0, 1}, {1, 1}};
        const std::uint32_t t[] = {0, 1, 2, 3, 4, 5};
        mesh.SetVertices(p);
        mesh.SetUVs(0, w);
        mesh.SetTriangles(t);
    }
    // Normals come first because the tangents are computed from them.
    mesh.RecalculateNormals();
    mesh.RecalculateTangents();
    mesh.RecalculateBounds();
    for (std::size_t i = 0; i < mesh.VertexCount(); ++i) {
        // cross(p1 - p0, p2 - p0) of (0,0,0), (0,1,0), (1,0,0) points along -z; the tangent runs
        // along +u = +x, and +v = +y = cross(n, t) * w needs w = -1.
        EXPECT_NEAR(glm::distance(mesh.Normals()[i], glm::vec3(0, 0, -1)), 0.0f, 1e-6f) << i;
        EXPECT_NEAR(glm::distance(mesh.Tangents()[i], glm::vec4(1, 0, 0, -1)), 0.0f, 1e-6f) << i;
    }
    EXPECT_EQ(mesh.GetBounds(), Bounds::FromMinMax({0, 0, 0}, {1, 1, 0}));
}

// The last argument names each instance after its case, so a failure reads as shared or unshared
// and not as a number. The names must be unique and contain no spaces.
INSTANTIATE_TEST_SUITE_P(Layouts, SquareTest,
                         ::testing::Values(SquareCase{"shared", true}, SquareCase{"unshared", false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MeshTest, TangentsNeedNormalsAndTextureCoordinates) {
    Mesh mesh;
    mesh.SetVertices(Points(3));
    EXPECT_THROW(mesh.RecalculateTangents(), std::logic_error);
}

TEST(MeshTest, ANewVertexCountDropsWhatDescribedTheOldVertices) {
    Mesh mesh;
    mesh.SetVertices(Points(3));
    const std::uint32_t t[] = {0, 1, 2};
    mesh.SetTriangles(t);
    mesh.RecalculateNormals();
    auto version = mesh.Version();
    mesh.SetVertices(Points(6));
    EXPECT_TRUE(mesh.Triangles().empty());
    EXPECT_TRUE(mesh.Normals().empty());
    // The version has to grow so that whoever cached the mesh can tell that it changed.
    EXPECT_GT(mesh.Version(), version);
}

}  // namespace
}  // namespace engine
