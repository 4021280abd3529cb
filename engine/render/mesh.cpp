/*
 * Holds the arrays of a mesh and derives normals, tangents and bounds from its positions and
 * triangles. The setters validate first, then replace the array and raise the version, so a
 * rejected call leaves the mesh as it was. Positions go in first, because the other arrays and the
 * indices are checked against their count. Tangents read the normals and texture coordinates, so
 * normals must be set or recalculated before them. Nothing derived is refreshed when positions
 * change; the caller runs the recalculations again. Long loops are split with ParallelFor, except
 * the summing over shared vertices.
 */
#include "engine/render/mesh.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>

#include <glm/common.hpp>
#include <glm/geometric.hpp>

#include "engine/async/worker_pool.hpp"

namespace engine {
namespace {
// Grain passed to ParallelFor. Loops with little work per item multiply it: copies and index scans
// pass 16384 * 8 = 131072.
constexpr std::size_t kGrain = 16384;

template <class T>
Buffer<T> CopyOf(std::span<const T> items) {
    Buffer<T> copy;
    // Sized before data() is taken, so the pointer stays valid and each chunk fills its own range
    // without a lock.
    copy.resize(items.size());
    T* out = copy.data();
    ParallelFor(items.size(), [&](std::size_t begin, std::size_t end) {
        std::copy(items.begin() + begin, items.begin() + end, out + begin);
    }, kGrain * 8);
    return copy;
}

// True when triangle t is made of vertices 3t, 3t + 1 and 3t + 2 alone: then no vertex is shared
// and every triangle can write its own vertices from any thread.
bool IsUnshared(std::span<const std::uint32_t> indices, std::size_t vertexCount) {
    // Rejects the usual shared mesh without a scan: a quad with 4 vertices and 6 indices stops
    // here.
    if (indices.size() != vertexCount) return false;
    std::atomic<bool> unshared{true};
    ParallelFor(indices.size(), [&](std::size_t begin, std::size_t end) {
        // Once one chunk has found a mismatch the others can skip their work. Relaxed order is
        // enough because the flag guards no other data.
        if (!unshared.load(std::memory_order_relaxed)) return;
        for (std::size_t i = begin; i < end; ++i) {
            // Only the exact sequence 0, 1, 2, ... passes. Vertices used once but in another
            // order, such as 0, 2, 1, are treated as shared and take the slower path, with a
            // correct result.
            if (indices[i] != i) {
                unshared = false;
                return;
            }
        }
    }, kGrain * 8);
    return unshared;
}

// Not normalised: the length is twice the triangle's area, so larger triangles weigh more when
// normals are summed. Edges (2,0,0) and (0,2,0) give (0,0,4) for an area of 2.
glm::vec3 FaceNormal(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2) {
    return glm::cross(p1 - p0, p2 - p0);
}

glm::vec3 Normalized(const glm::vec3& v) {
    float length = std::sqrt(glm::dot(v, v));
    // A vector of almost no length becomes zero instead of being divided into infinities or NaN.
    // Degenerate triangles and vertices without a triangle therefore end with a zero normal.
    return length > 1e-20f ? v / length : glm::vec3(0.0f);
}

// Left unnormalised so that the pairs of several triangles can be added up; the zero defaults are
// the starting point of those sums.
struct TangentPair {
    glm::vec3 s{0.0f};  // direction of +u
    glm::vec3 t{0.0f};  // direction of +v
};

TangentPair FaceTangents(const glm::vec3& p0, const glm::vec3& p1, const glm::vec3& p2,
                         const glm::vec2& w0, const glm::vec2& w1, const glm::vec2& w2) {
    glm::vec3 e1 = p1 - p0, e2 = p2 - p0;
    float s1 = w1.x - w0.x, s2 = w2.x - w0.x;
    float t1 = w1.y - w0.y, t2 = w2.y - w0.y;
    // Each edge is its u step times s plus its v step times t; d is the determinant of that 2x2
    // system. Edges (2,0,0) and (0,2,0) with texture steps (1,0) and (0,1) give d = 1, s = (2,0,0)
    // and t = (0,2,0). A mirrored texture makes d negative.
    float d = s1 * t2 - s2 * t1;
    // A triangle without texture area has no tangent direction of its own.
    float r = d != 0.0f ? 1.0f / d : 0.0f;
    return {(e1 * t2 - e2 * t1) * r, (e2 * s1 - e1 * s2) * r};
}

glm::vec4 VertexTangent(const glm::vec3& n, const TangentPair& pair) {
    // Removes the part of s that lies along the normal, which leaves a vector in the surface
    // plane. This holds for a normal of unit length.
    glm::vec3 t = pair.s - n * glm::dot(n, pair.s);
    float length = std::sqrt(glm::dot(t, t));
    if (length > 1e-20f) {
        t /= length;
    } else {
        // No usable +u direction: any unit vector orthogonal to the normal.
        glm::vec3 axis = std::abs(n.x) < 0.9f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        // The axis changes once |n.x| reaches 0.9 so that it is never nearly parallel to the
        // normal, where the projection would leave almost nothing to normalise. For n = (0,0,1)
        // the result is (1,0,0).
        t = Normalized(axis - n * glm::dot(n, axis));
    }
    // The sign lets the +v side be rebuilt as cross(n, t) * w. With n = (0,0,1), t = (1,0,0) and v
    // along +y it is 1; if u is mirrored, t = (-1,0,0) and it is -1. A zero dot product counts as
    // 1.
    float w = glm::dot(glm::cross(n, t), pair.t) < 0.0f ? -1.0f : 1.0f;
    return {t, w};
}
}  // namespace

void Mesh::CheckVertexArray(std::size_t size, const char* what) const {
    // An empty array passes only when the mesh has no vertices, so these setters cannot be used to
    // drop an array.
    if (size != vertices_.size()) {
        throw std::invalid_argument("Mesh '" + Name() + "': " + std::to_string(size) + " " + what +
                                    " for " + std::to_string(vertices_.size()) + " vertices");
    }
}

void Mesh::CheckSubmesh(int submesh) const {
    if (submesh != 0) throw std::out_of_range("Mesh '" + Name() + "' has only sub-mesh 0");
}

void Mesh::CheckChannel(int channel) const {
    if (channel != 0) throw std::out_of_range("Mesh '" + Name() + "' has only texture channel 0");
}

void Mesh::SetVertices(Buffer<glm::vec3>&& vertices) {
    // 65,535 vertices pass and 65,536 throw. The format starts as UInt16, so a larger mesh must
    // call SetIndexFormat(UInt32) before this.
    if (indexFormat_ == IndexFormat::UInt16 && vertices.size() > kMaxUInt16Vertices) {
        throw std::invalid_argument("Mesh '" + Name() + "': " + std::to_string(vertices.size()) +
                                    " vertices need 32-bit indices (IndexFormat::UInt32)");
    }
    // With an equal count the other arrays are kept, since their sizes and indices still fit. The
    // bounds are kept in both cases.
    if (vertices.size() != vertices_.size()) {
        uv0_.clear();
        normals_.clear();
        tangents_.clear();
        indices_.clear();
    }
    vertices_ = std::move(vertices);
    Changed();
}

// The copy is finished before the old buffer is replaced, so the span may view this mesh's own
// vertices.
void Mesh::SetVertices(std::span<const glm::vec3> vertices) { SetVertices(CopyOf(vertices)); }

std::span<const glm::vec2> Mesh::UV(int channel) const {
    CheckChannel(channel);
    return uv0_;
}

void Mesh::SetUVs(int channel, Buffer<glm::vec2>&& uvs) {
    CheckChannel(channel);
    CheckVertexArray(uvs.size(), "texture coordinates");
    uv0_ = std::move(uvs);
    Changed();
}

void Mesh::SetUVs(int channel, std::span<const glm::vec2> uvs) { SetUVs(channel, CopyOf(uvs)); }

void Mesh::SetNormals(Buffer<glm::vec3>&& normals) {
    CheckVertexArray(normals.size(), "normals");
    normals_ = std::move(normals);
    Changed();
}

void Mesh::SetTangents(Buffer<glm::vec4>&& tangents) {
    CheckVertexArray(tangents.size(), "tangents");
    tangents_ = std::move(tangents);
    Changed();
}

std::span<const std::uint32_t> Mesh::Triangles(int submesh) const {
    CheckSubmesh(submesh);
    return indices_;
}

// The recalculations index the vertex arrays without range tests, so every index must be proved
// valid here before it is stored.
void Mesh::CheckIndices(std::span<const std::uint32_t> indices) const {
    if (indices.size() % 3 != 0) {
        throw std::invalid_argument("Mesh '" + Name() + "': " + std::to_string(indices.size()) +
                                    " indices are not whole triangles");
    }
    std::atomic<std::uint32_t> largest{0};
    ParallelFor(indices.size(), [&](std::size_t begin, std::size_t end) {
        // Each chunk finds its own maximum first and touches the shared atomic once at its end,
        // which keeps the threads from contending for every index.
        std::uint32_t m = 0;
        for (std::size_t i = begin; i < end; ++i) m = std::max(m, indices[i]);
        std::uint32_t seen = largest.load();
        // A failed exchange reloads `seen`, so the loop ends when m is stored or another chunk has
        // stored a value at least as large.
        while (m > seen && !largest.compare_exchange_weak(seen, m)) {
        }
    }, kGrain * 8);
    // The empty test is needed because `largest` starts at 0, which would count as out of range
    // for a mesh without vertices. With 4 vertices, indices 0 to 3 pass.
    if (!indices.empty() && std::size_t(largest.load()) >= vertices_.size()) {
        throw std::invalid_argument("Mesh '" + Name() + "': index " + std::to_string(largest.load()) +
                                    " is out of range for " + std::to_string(vertices_.size()) +
                                    " vertices");
    }
}

void Mesh::SetTriangles(Buffer<std::uint32_t>&& indices, int submesh) {
    CheckSubmesh(submesh);
    CheckIndices(indices);
    indices_ = std::move(indices);
    Changed();
}

void Mesh::SetTriangles(std::span<const std::uint32_t> indices, int submesh) {
    CheckSubmesh(submesh);
    // Checked before the copy, so rejected input costs no allocation.
    CheckIndices(indices);
    indices_ = CopyOf(indices);
    Changed();
}

void Mesh::SetIndexFormat(IndexFormat format) {
    // The stored indices are 32 bits wide in either format; the format sets the limit on the
    // vertex count here and in SetVertices().
    if (format == IndexFormat::UInt16 && vertices_.size() > kMaxUInt16Vertices) {
        throw std::invalid_argument("Mesh '" + Name() + "': 16-bit indices cannot address " +
                                    std::to_string(vertices_.size()) + " vertices");
    }
    indexFormat_ = format;
    Changed();
}

void Mesh::SetBounds(const Bounds& bounds) {
    bounds_ = bounds;
    Changed();
}

void Mesh::RecalculateNormals() {
    std::size_t count = vertices_.size();
    Buffer<glm::vec3> normals;
    normals.resize(count);
    const glm::vec3* p = vertices_.data();
    const std::uint32_t* idx = indices_.data();
    glm::vec3* out = normals.data();
    std::size_t triangles = indices_.size() / 3;
    if (IsUnshared(indices_, count)) {
        ParallelFor(triangles, [&](std::size_t begin, std::size_t end) {
            for (std::size_t t = begin; t < end; ++t) {
                glm::vec3 n = Normalized(FaceNormal(p[3 * t], p[3 * t + 1], p[3 * t + 2]));
                // No other triangle uses these three vertices, so the write needs no lock, and
                // every vertex is covered. All three get the same normal, which gives flat facets.
                out[3 * t] = out[3 * t + 1] = out[3 * t + 2] = n;
            }
        }, kGrain);
    } else {
        // The sums below add to what is already there, so they must start from zero.
        std::fill(out, out + count, glm::vec3(0.0f));
        // Shared vertices gather from several triangles: summed in order on one thread.
        for (std::size_t t = 0; t < triangles; ++t) {
            std::uint32_t a = idx[3 * t], b = idx[3 * t + 1], c = idx[3 * t + 2];
            glm::vec3 n = FaceNormal(p[a], p[b], p[c]);
            out[a] += n;
            out[b] += n;
            out[c] += n;
        }
        // Runs after all triangles are summed; each vertex now depends on its own sum alone and
        // can be handled on any thread.
        ParallelFor(count, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) out[i] = Normalized(out[i]);
        }, kGrain);
    }
    normals_ = std::move(normals);
    Changed();
}

void Mesh::RecalculateTangents() {
    std::size_t count = vertices_.size();
    // A mesh without vertices passes, as all three counts are 0, and ends with empty tangents.
    if (normals_.size() != count || uv0_.size() != count) {
        throw std::logic_error("Mesh '" + Name() +
                               "': tangents need normals and texture coordinates for every vertex");
    }
    Buffer<glm::vec4> tangents;
    tangents.resize(count);
    const glm::vec3* p = vertices_.data();
    const glm::vec3* n = normals_.data();
    const glm::vec2* w = uv0_.data();
    const std::uint32_t* idx = indices_.data();
    glm::vec4* out = tangents.data();
    std::size_t triangles = indices_.size() / 3;
    if (IsUnshared(indices_, count)) {
        ParallelFor(triangles, [&](std::size_t begin, std::size_t end) {
            for (std::size_t t = begin; t < end; ++t) {
                std::size_t i = 3 * t;
                TangentPair pair = FaceTangents(p[i], p[i + 1], p[i + 2], w[i], w[i + 1], w[i + 2]);
                out[i] = VertexTangent(n[i], pair);
                out[i + 1] = VertexTangent(n[i + 1], pair);
                out[i + 2] = VertexTangent(n[i + 2], pair);
            }
        }, kGrain);
    } else {
        // Starts at zero, so a vertex that no triangle uses has no +u direction and gets the
        // fallback tangent of VertexTangent().
        std::vector<TangentPair> sums(count);
        for (std::size_t t = 0; t < triangles; ++t) {
            std::uint32_t a = idx[3 * t], b = idx[3 * t + 1], c = idx[3 * t + 2];
            TangentPair pair = FaceTangents(p[a], p[b], p[c], w[a], w[b], w[c]);
            // Both directions are summed, as the handedness is decided from the total of +v. A
            // triangle that spreads its texture over a longer distance has longer vectors and
            // weighs more.
            for (std::uint32_t v : {a, b, c}) {
                sums[v].s += pair.s;
                sums[v].t += pair.t;
            }
        }
        ParallelFor(count, [&](std::size_t begin, std::size_t end) {
            for (std::size_t i = begin; i < end; ++i) out[i] = VertexTangent(n[i], sums[i]);
        }, kGrain);
    }
    tangents_ = std::move(tangents);
    Changed();
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        // There is no first vertex to start from, so the box becomes a point at the origin.
        SetBounds({});
        return;
    }
    std::mutex mutex;
    // Starting from a real vertex keeps the origin out of the box: x values from 2 to 6 give
    // center 4 and extent 2, while a start at zero would give 3 and 3.
    glm::vec3 low = vertices_[0], high = vertices_[0];
    const glm::vec3* p = vertices_.data();
    ParallelFor(vertices_.size(), [&](std::size_t begin, std::size_t end) {
        glm::vec3 lo = p[begin], hi = p[begin];
        for (std::size_t i = begin + 1; i < end; ++i) {
            lo = glm::min(lo, p[i]);
            hi = glm::max(hi, p[i]);
        }
        // Taken once per chunk, after its own scan, so the threads seldom wait for each other.
        std::lock_guard lock(mutex);
        low = glm::min(low, lo);
        high = glm::max(high, hi);
    }, kGrain * 4);
    SetBounds(Bounds::FromMinMax(low, high));
}

// The index format is kept, so a mesh set to UInt32 can be refilled with a large vertex array.
void Mesh::Clear() {
    vertices_.clear();
    uv0_.clear();
    normals_.clear();
    tangents_.clear();
    indices_.clear();
    bounds_ = {};
    Changed();
}

void Mesh::OnDestroy() {
    device_.Reset();
    // Swapping with an empty temporary gives up the storage at the end of the statement, where
    // clear() may keep the capacity.
    Buffer<glm::vec3>().swap(vertices_);
    Buffer<glm::vec2>().swap(uv0_);
    Buffer<glm::vec3>().swap(normals_);
    Buffer<glm::vec4>().swap(tangents_);
    Buffer<std::uint32_t>().swap(indices_);
}

}  // namespace engine
