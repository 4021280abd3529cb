/*
 * Generates simple solids by feeding vertices and triangle indices to a Builder, which turns them
 * into a mesh at the end. Flat faces go through Quad and Triangle, which derive the normal from
 * the corner order; curved surfaces add their vertices and indices directly with smooth normals.
 * Corner order therefore decides both which way a face looks and how it is lit.
 */
#include "game/world/primitive_meshes.hpp"

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include <glm/glm.hpp>

namespace game::primitives {
namespace {

// Collects one mesh. The positions, normals and uvs run in parallel, entry i of each describing
// the same vertex, so vertices should be added through Vertex, which keeps them in step and
// returns the index to use in indices.
struct Builder {
    std::vector<glm::vec3> positions;
    std::vector<glm::vec3> normals;
    std::vector<glm::vec2> uvs;
    std::vector<std::uint32_t> indices;

    std::uint32_t Vertex(glm::vec3 p, glm::vec3 n, glm::vec2 uv) {
        positions.push_back(p);
        normals.push_back(n);
        uvs.push_back(uv);
        return static_cast<std::uint32_t>(positions.size() - 1);
    }
    // A flat quad a-b-c-d; every triangle of these meshes faces the side of cross(b - a, c - a).
    void Quad(glm::vec3 a, glm::vec3 b, glm::vec3 c, glm::vec3 d, glm::vec2 uvScale = {1, 1}) {
        // The normal comes from a, b and c alone, so d has to lie in their plane, and the three
        // must not be in one line or there is no direction to normalise.
        glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
        // Each quad gets four vertices of its own; sharing them with a neighbouring face would
        // force one normal on both and blur the edge.
        auto i0 = Vertex(a, n, glm::vec2(0, 0) * uvScale), i1 = Vertex(b, n, glm::vec2(0, 1) * uvScale);
        auto i2 = Vertex(c, n, glm::vec2(1, 1) * uvScale), i3 = Vertex(d, n, glm::vec2(1, 0) * uvScale);
        // Two triangles, a-b-c and a-c-d, meet along the diagonal a-c and wind the same way.
        indices.insert(indices.end(), {i0, i1, i2, i0, i2, i3});
    }
    void Triangle(glm::vec3 a, glm::vec3 b, glm::vec3 c) {
        glm::vec3 n = glm::normalize(glm::cross(b - a, c - a));
        auto i0 = Vertex(a, n, {0, 0}), i1 = Vertex(b, n, {0, 1}), i2 = Vertex(c, n, {1, 1});
        indices.insert(indices.end(), {i0, i1, i2});
    }
    engine::Ref<engine::Mesh> Finish(const char* name) {
        auto mesh = engine::MakeObject<engine::Mesh>(name);
        mesh->SetVertices(std::span<const glm::vec3>(positions));
        mesh->SetNormals(engine::Buffer<glm::vec3>(normals.begin(), normals.end()));
        mesh->SetUVs(0, std::span<const glm::vec2>(uvs));
        mesh->SetTriangles(std::span<const std::uint32_t>(indices));
        mesh->RecalculateBounds();
        return mesh;
    }
};

}  // namespace

engine::Ref<engine::Mesh> Box(const glm::vec3& size) {
    Builder b;
    glm::vec3 h = size * 0.5f;
    // Takes signs and returns a corner: for size (2, 4, 6), p(-1, 1, -1) is (-1, 2, -3).
    auto p = [&](float x, float y, float z) { return glm::vec3(x * h.x, y * h.y, z * h.z); };
    b.Quad(p(-1, -1, -1), p(-1, 1, -1), p(1, 1, -1), p(1, -1, -1));  // -z
    b.Quad(p(1, -1, 1), p(1, 1, 1), p(-1, 1, 1), p(-1, -1, 1));      // +z
    b.Quad(p(-1, -1, 1), p(-1, 1, 1), p(-1, 1, -1), p(-1, -1, -1));  // -x
    b.Quad(p(1, -1, -1), p(1, 1, -1), p(1, 1, 1), p(1, -1, 1));      // +x
    b.Quad(p(-1, 1, -1), p(-1, 1, 1), p(1, 1, 1), p(1, 1, -1));      // +y
    b.Quad(p(-1, -1, 1), p(-1, -1, -1), p(1, -1, -1), p(1, -1, 1));  // -y
    return b.Finish("Box");
}

engine::Ref<engine::Mesh> Ramp(const glm::vec3& size) {
    Builder b;
    glm::vec3 h = size * 0.5f;
    glm::vec3 bl(-h.x, -h.y, -h.z), br(h.x, -h.y, -h.z), fl(-h.x, -h.y, h.z), fr(h.x, -h.y, h.z);
    glm::vec3 tl(-h.x, h.y, h.z), tr(h.x, h.y, h.z);
    // From the low edge up to the high one; this order makes the normal point up and towards -z.
    b.Quad(bl, tl, tr, br);          // the slope
    b.Quad(fr, tr, tl, fl);          // the high end, +z
    b.Quad(fl, bl, br, fr);          // bottom
    b.Triangle(fl, tl, bl);          // -x side
    b.Triangle(br, tr, fr);          // +x side
    return b.Finish("Ramp");
}

engine::Ref<engine::Mesh> Cylinder(float radius, float width, int segments) {
    Builder b;
    float hx = width * 0.5f;
    auto ring = [&](int i) {
        // Divides by segments, so it must not be zero; 20 segments give steps of 18 degrees.
        float a = 2.0f * std::numbers::pi_v<float> * float(i) / float(segments);
        return glm::vec2(std::cos(a), std::sin(a));
    };
    for (int i = 0; i < segments; ++i) {
        // On the last segment ring(i + 1) comes back to the starting angle, closing the surface,
        // while u reaches 1 there instead of 0.
        glm::vec2 c0 = ring(i), c1 = ring(i + 1);
        glm::vec3 a0(-hx, c0.x * radius, c0.y * radius), a1(-hx, c1.x * radius, c1.y * radius);
        glm::vec3 b0(hx, c0.x * radius, c0.y * radius), b1(hx, c1.x * radius, c1.y * radius);
        // The tread, with smooth normals.
        glm::vec3 n0(0, c0.x, c0.y), n1(0, c1.x, c1.y);
        float u0 = float(i) / float(segments), u1 = float(i + 1) / float(segments);
        auto i0 = b.Vertex(a0, n0, {u0, 0}), i1 = b.Vertex(b0, n0, {u0, 1});
        auto i2 = b.Vertex(b1, n1, {u1, 1}), i3 = b.Vertex(a1, n1, {u1, 0});
        // The order i0-i2-i1 makes the triangles face away from the axis; swapping two indices
        // would turn the tread inside out.
        b.indices.insert(b.indices.end(), {i0, i2, i1, i0, i3, i2});
        // The two caps.
        b.Triangle(glm::vec3(-hx, 0, 0), a1, a0);
        // The caps use their own flat-normal vertices, which keeps the rim sharp against the
        // smooth tread. The two calls list the rim points in opposite order so that each cap faces
        // outwards.
        b.Triangle(glm::vec3(hx, 0, 0), b0, b1);
    }
    return b.Finish("Cylinder");
}

engine::Ref<engine::Mesh> Capsule(float radius, float height, int segments, int rings) {
    Builder b;
    // Half the length of the straight part: height 1.8 and radius 0.3 give 0.6. A height below
    // twice the radius is clamped to 0, which yields a sphere of the given radius.
    float half = std::max(0.0f, height * 0.5f - radius);
    // Rows from the bottom pole to the top pole; the two hemispheres are offset by +-half.
    std::vector<std::pair<float, float>> rows;  // (latitude angle, y offset)
    // With 6 rings this adds 7 rows from -90 to 0 degrees. The next loop adds 7 more from 0 to 90,
    // so the equator occurs twice, and the strip between its two copies forms the straight wall.
    for (int r = 0; r <= rings; ++r) rows.emplace_back(-std::numbers::pi_v<float> / 2 * (1 - float(r) / float(rings)), -half);
    for (int r = 0; r <= rings; ++r) rows.emplace_back(std::numbers::pi_v<float> / 2 * float(r) / float(rings), half);
    // One extra column repeats the first column's positions with u = 1, so the texture does not
    // run backwards across the seam.
    int columns = segments + 1;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto [lat, offset] = rows[r];
        for (int s = 0; s < columns; ++s) {
            float lon = 2.0f * std::numbers::pi_v<float> * float(s) / float(segments);
            // Already of unit length, so it serves both as the normal and as the direction from
            // the hemisphere's centre.
            glm::vec3 n(std::cos(lat) * std::sin(lon), std::sin(lat), std::cos(lat) * std::cos(lon));
            b.Vertex(n * radius + glm::vec3(0, offset, 0), n, {float(s) / float(segments), float(r) / float(rows.size() - 1)});
        }
    }
    for (std::size_t r = 0; r + 1 < rows.size(); ++r) {
        for (int s = 0; s < segments; ++s) {
            // Vertices are stored row by row. With 17 columns, row 1 and s = 2 give i0 = 19 and i1
            // = 36, the vertex one row above.
            auto i0 = std::uint32_t(r * columns + s), i1 = std::uint32_t((r + 1) * columns + s);
            b.indices.insert(b.indices.end(), {i0, i1 + 1, i1, i0, i0 + 1, i1 + 1});
        }
    }
    return b.Finish("Capsule");
}

engine::Ref<engine::Mesh> Plane(float size, float tiles) {
    Builder b;
    float h = size * 0.5f;
    // Texture coordinates run from 0 to tiles, so 4 tiles give 0 to 4 on each side.
    b.Quad({-h, 0, -h}, {-h, 0, h}, {h, 0, h}, {h, 0, -h}, {tiles, tiles});
    return b.Finish("Plane");
}

}  // namespace game::primitives
