#pragma once
// The depth-mesh sphere: the four faces of a regular tetrahedron subdivided into a triangle grid,
// every point pushed out to radius 3, triangles wound towards the centre (where the viewer is),
// nothing shared between triangles, texture coordinates in equirectangular layout with the poles
// and the seam corrected per triangle.
//
// The step functions below are the definition; GenerateMesh computes the same values in one
// parallel pass over the triangles instead of building and reversing the point list.

#include <array>
#include <span>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/object.hpp"
#include "engine/render/mesh.hpp"

namespace vellacor {

class TetrahedronMesh {
public:
    static constexpr float kRadius = 3.0f;
    // Base tetrahedron: four corners (x, y, z) and four faces (a, b, c).
    static constexpr std::array<int, 12> kVertices = {1, 1, 1, -1, -1, 1, -1, 1, -1, 1, -1, -1};
    static constexpr std::array<int, 12> kIndices = {2, 1, 0, 0, 3, 2, 1, 3, 0, 2, 3, 1};

    // "Tetrahedron_" + subdivisions; 4 * (s + 1)^2 triangles, 32-bit indices from 65,536 vertices
    // on. Throws std::invalid_argument for a negative count.
    static engine::Ref<engine::Mesh> GenerateMesh(int subdivisions);

    // Three points per triangle, face by face in table order.
    static std::vector<glm::vec3> CreateVertexBuffer(int subdivisions, std::span<const int> vertices,
                                                     std::span<const int> indices);
    // Appends the (s + 1)^2 triangles of face (a, b, c).
    static void SubdivideFace(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                              int subdivisions, std::vector<glm::vec3>& vertexBuffer);
    static glm::vec3 GetVertexByIndex(std::span<const int> vertices, int index);

    // (u, v) per point, corrected with CorrectUVs and CorrectSeam.
    static std::vector<glm::vec2> GenerateUVs(std::span<const glm::vec3> vertexBuffer);
    static void CorrectUVs(std::span<const glm::vec3> vertexBuffer, std::span<glm::vec2> uvBuffer);
    // One point of a triangle whose centre has the given azimuth.
    static glm::vec2 CorrectUV(glm::vec2 uv, const glm::vec3& vector, float azimuth);
    static void CorrectSeam(std::span<glm::vec2> uvBuffer);

    // atan2(z, -x) and atan2(-y, sqrt(x^2 + z^2)).
    static float Azimuth(const glm::vec3& vector);
    static float Inclination(const glm::vec3& vector);
};

}  // namespace vellacor
