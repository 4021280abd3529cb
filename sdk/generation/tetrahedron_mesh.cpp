/*
 * Builds a sphere mesh seen from the inside, with equirectangular texture coordinates, along two
 * routes that share the same helpers. The step functions list flat points and work out coordinates
 * for points the caller has already placed. GenerateMesh instead lets each band of a face compute
 * its points, project them, correct their coordinates and write them to slots derived from the
 * band number. Bands share only read-only face data and write to separate slots, so they can run
 * in any order.
 */
#include "sdk/generation/tetrahedron_mesh.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/async/worker_pool.hpp"

namespace vellacor {
namespace {
using engine::Buffer;

constexpr float kPi = 3.14159265358979323846f;

glm::vec3 Lerp(const glm::vec3& a, const glm::vec3& b, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
}

// A point at the centre has no direction, so a length of 0.00001 or less gives the zero vector
// instead of a division by almost nothing. The test is a negated "greater than" so that a NaN
// length takes the same exit.
glm::vec3 OnSphere(const glm::vec3& p) {
    float length = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    if (!(length > 0.00001f)) return glm::vec3(0.0f);
    return glm::vec3(p.x / length, p.y / length, p.z / length) * TetrahedronMesh::kRadius;
}

// Azimuth -pi to pi becomes u 0 to 1, and v runs from 0 at the bottom to 1 at the top. For (-3, 0,
// 0) the azimuth is 0 and u is 0.5; for (3, 0, 0) it is pi and u is exactly 1, the value CorrectUV
// looks for.
glm::vec2 RawUV(const glm::vec3& p) {
    float u = TetrahedronMesh::Azimuth(p) * 0.5f / kPi + 0.5f;
    float v = 1.0f - (TetrahedronMesh::Inclination(p) / kPi + 0.5f);
    return {u, v};
}

float CentreAzimuth(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2) {
    glm::vec3 sum = p0 + p1 + p2;
    return TetrahedronMesh::Azimuth(glm::vec3(sum.x / 3.0f, sum.y / 3.0f, sum.z / 3.0f));
}

void CorrectSeamOf(glm::vec2* uv) {
    float high = std::max({uv[0].x, uv[1].x, uv[2].x});
    float low = std::min({uv[0].x, uv[1].x, uv[2].x});
    if (high > 0.9f && low < 0.1f) {
        for (int k = 0; k < 3; ++k) {
            if (uv[k].x < 0.2f) uv[k].x += 1.0f;
        }
    }
}

// One face's grid: row r runs from lerp(a, c, r / n) to lerp(b, c, r / n) in n - r steps.
struct FaceGrid {
    glm::vec3 a, b, c;
    int n;

    glm::vec3 Left(int r) const { return Lerp(a, c, float(r) / float(n)); }
    glm::vec3 Right(int r) const { return Lerp(b, c, float(r) / float(n)); }
    glm::vec3 Point(int r, const glm::vec3& left, const glm::vec3& right, int j) const {
        // The last row is the single corner c with zero steps; dividing by n - r there would give
        // 0 / 0.
        if (r == n) return left;
        return Lerp(left, right, float(j) / float(n - r));
    }
};

// The three points of triangle i of band r, in emission order.
template <class PointOf>
void BandTriangle(int r, int i, PointOf&& point, glm::vec3 out[3]) {
    // Even triangles have two points on row r, odd ones two on row r + 1. With three steps in row
    // r, i runs from 0 to 4, and the last triangle uses point 3 of row r and point 2 of row r + 1,
    // the ends of both rows.
    int k = i / 2;
    if (i % 2 == 0) {
        out[0] = point(r, k + 1);
        out[1] = point(r + 1, k);
        out[2] = point(r, k);
    } else {
        out[0] = point(r, k + 1);
        out[1] = point(r + 1, k + 1);
        out[2] = point(r + 1, k);
    }
}

void RequireSubdivisions(int subdivisions) {
    if (subdivisions < 0) {
        throw std::invalid_argument("TetrahedronMesh: subdivisions must not be negative, got " +
                                    std::to_string(subdivisions));
    }
}
}  // namespace

float TetrahedronMesh::Azimuth(const glm::vec3& vector) { return std::atan2(vector.z, -vector.x); }

float TetrahedronMesh::Inclination(const glm::vec3& vector) {
    return std::atan2(-vector.y, std::sqrt(vector.x * vector.x + vector.z * vector.z));
}

glm::vec3 TetrahedronMesh::GetVertexByIndex(std::span<const int> vertices, int index) {
    std::size_t at = std::size_t(index) * 3;
    // A negative index has already wrapped to a huge offset here, so the sign is tested before the
    // range.
    if (index < 0 || at + 2 >= vertices.size()) {
        throw std::out_of_range("TetrahedronMesh: no vertex " + std::to_string(index));
    }
    return {float(vertices[at]), float(vertices[at + 1]), float(vertices[at + 2])};
}

void TetrahedronMesh::SubdivideFace(const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                                    int subdivisions, std::vector<glm::vec3>& vertexBuffer) {
    RequireSubdivisions(subdivisions);
    FaceGrid grid{a, b, c, subdivisions + 1};
    int n = grid.n;
    // Neighbouring triangles reuse points, so the rows are stored first. With n = 2 they hold 3, 2
    // and 1 points, and the bands give 3 + 1 = 4 triangles, n squared. The points stay on the flat
    // face; nothing is projected here.
    std::vector<std::vector<glm::vec3>> rows(std::size_t(n) + 1);
    for (int r = 0; r <= n; ++r) {
        glm::vec3 left = grid.Left(r), right = grid.Right(r);
        for (int j = 0; j <= n - r; ++j) rows[std::size_t(r)].push_back(grid.Point(r, left, right, j));
    }
    auto point = [&](int r, int j) { return rows[std::size_t(r)][std::size_t(j)]; };
    for (int r = 0; r < n; ++r) {
        for (int i = 0; i <= 2 * (n - r) - 2; ++i) {
            glm::vec3 triangle[3];
            BandTriangle(r, i, point, triangle);
            vertexBuffer.insert(vertexBuffer.end(), triangle, triangle + 3);
        }
    }
}

std::vector<glm::vec3> TetrahedronMesh::CreateVertexBuffer(int subdivisions, std::span<const int> vertices,
                                                           std::span<const int> indices) {
    RequireSubdivisions(subdivisions);
    std::vector<glm::vec3> points;
    std::size_t n = std::size_t(subdivisions) + 1;
    points.reserve(indices.size() / 3 * n * n * 3);
    // One or two indices left over after the last full triple are ignored.
    for (std::size_t f = 0; f + 2 < indices.size(); f += 3) {
        SubdivideFace(GetVertexByIndex(vertices, indices[f]), GetVertexByIndex(vertices, indices[f + 1]),
                      GetVertexByIndex(vertices, indices[f + 2]), subdivisions, points);
    }
    return points;
}

glm::vec2 TetrahedronMesh::CorrectUV(glm::vec2 uv, const glm::vec3& vector, float azimuth) {
    // At a pole the point's own azimuth means nothing, so u follows the centre of its triangle.
    if (vector.x == 0.0f && vector.z == 0.0f) {
        uv.x = azimuth * 0.5f / kPi + 0.5f;
    } else if (azimuth < 0.0f && uv.x == 1.0f) {
        // u = 1 and u = 0 are the same meridian; a triangle on the negative side has its other
        // points near 0.
        uv.x = 0.0f;
    }
    return uv;
}

void TetrahedronMesh::CorrectUVs(std::span<const glm::vec3> vertexBuffer, std::span<glm::vec2> uvBuffer) {
    // Only whole triangles that both spans cover are corrected.
    std::size_t count = std::min(vertexBuffer.size(), uvBuffer.size()) / 3 * 3;
    for (std::size_t i = 0; i < count; i += 3) {
        float azimuth = CentreAzimuth(vertexBuffer[i], vertexBuffer[i + 1], vertexBuffer[i + 2]);
        for (std::size_t k = i; k < i + 3; ++k) uvBuffer[k] = CorrectUV(uvBuffer[k], vertexBuffer[k], azimuth);
    }
}

void TetrahedronMesh::CorrectSeam(std::span<glm::vec2> uvBuffer) {
    for (std::size_t i = 0; i + 2 < uvBuffer.size(); i += 3) CorrectSeamOf(&uvBuffer[i]);
}

std::vector<glm::vec2> TetrahedronMesh::GenerateUVs(std::span<const glm::vec3> vertexBuffer) {
    std::vector<glm::vec2> uvs(vertexBuffer.size());
    for (std::size_t i = 0; i < vertexBuffer.size(); ++i) uvs[i] = RawUV(vertexBuffer[i]);
    // The seam must come last. With a negative centre azimuth, u of 1, 0.04 and 0.06 becomes 0,
    // 0.04, 0.06 and needs no shift; in the other order it would end as 0, 1.04, 1.06.
    CorrectUVs(vertexBuffer, uvs);
    CorrectSeam(uvs);
    return uvs;
}

engine::Ref<engine::Mesh> TetrahedronMesh::GenerateMesh(int subdivisions) {
    RequireSubdivisions(subdivisions);
    const int n = subdivisions + 1;
    const std::size_t perFace = std::size_t(n) * std::size_t(n);
    const std::size_t triangles = perFace * 4;
    // 72 subdivisions give 63,948 vertices and 16-bit indices; 73 give 65,712 and 32-bit ones.
    const std::size_t count = triangles * 3;
    if (count > std::size_t(UINT32_MAX)) throw std::invalid_argument("TetrahedronMesh: too many subdivisions");

    auto mesh = engine::MakeObject<engine::Mesh>("Tetrahedron_" + std::to_string(subdivisions));
    // The index width is set first so that the vertex count is never refused.
    mesh->SetIndexFormat(count >= 65536 ? engine::IndexFormat::UInt32 : engine::IndexFormat::UInt16);

    Buffer<glm::vec3> positions;
    Buffer<glm::vec2> uvs;
    Buffer<std::uint32_t> indices;
    positions.resize(count);
    uvs.resize(count);
    indices.resize(count);
    std::array<FaceGrid, 4> faces;
    for (int f = 0; f < 4; ++f) {
        faces[std::size_t(f)] = {GetVertexByIndex(kVertices, kIndices[std::size_t(3 * f)]),
                                 GetVertexByIndex(kVertices, kIndices[std::size_t(3 * f + 1)]),
                                 GetVertexByIndex(kVertices, kIndices[std::size_t(3 * f + 2)]), n};
    }

    // Work item = one band of one face. Band r of a face starts at triangle 2nr - r^2 of the face.
    // Triangle g of the point list ends up, reversed, as triangle (T - 1 - g) of the mesh.
    engine::ParallelFor(std::size_t(4 * n), [&](std::size_t begin, std::size_t end) {
        for (std::size_t item = begin; item < end; ++item) {
            const FaceGrid& grid = faces[item / std::size_t(n)];
            int r = int(item % std::size_t(n));
            // The ends of both rows are worked out once per band; BandTriangle asks only for rows
            // r and r + 1, so k is 0 or 1.
            glm::vec3 rowLeft[2] = {grid.Left(r), grid.Left(r + 1)};
            glm::vec3 rowRight[2] = {grid.Right(r), grid.Right(r + 1)};
            auto point = [&](int row, int j) {
                int k = row - r;
                return grid.Point(row, rowLeft[k], rowRight[k], j);
            };
            // With n = 3 the bands of a face start at 0, 5 and 8. Band 1 of face 1 therefore
            // starts at 9 + 5 = 14, and its first triangle lands at 36 - 1 - 14 = 21, vertex 63.
            std::size_t first = (item / std::size_t(n)) * perFace +
                                std::size_t(2 * n * r) - std::size_t(r) * std::size_t(r);
            int bandTriangles = 2 * (n - r) - 1;
            for (int i = 0; i < bandTriangles; ++i) {
                glm::vec3 p[3];
                BandTriangle(r, i, point, p);
                std::size_t at = (triangles - 1 - (first + std::size_t(i))) * 3;
                glm::vec3* q = &positions[at];
                // Swapping the first and last point turns the winding round, completing the
                // reversal of the point list.
                q[0] = OnSphere(p[2]);
                q[1] = OnSphere(p[1]);
                q[2] = OnSphere(p[0]);
                glm::vec2* w = &uvs[at];
                float azimuth = CentreAzimuth(q[0], q[1], q[2]);
                for (int k = 0; k < 3; ++k) w[k] = CorrectUV(RawUV(q[k]), q[k], azimuth);
                CorrectSeamOf(w);
                for (int k = 0; k < 3; ++k) indices[at + std::size_t(k)] = std::uint32_t(at) + std::uint32_t(k);
            }
        }
    }, 1);

    // The Recalculate calls take no arguments, so the geometry has to be in the mesh before them.
    mesh->SetVertices(std::move(positions));
    mesh->SetUVs(0, std::move(uvs));
    mesh->SetTriangles(std::move(indices));
    mesh->RecalculateNormals();
    mesh->RecalculateTangents();
    mesh->RecalculateBounds();
    return mesh;
}

}  // namespace vellacor
