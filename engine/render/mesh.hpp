#pragma once
// A triangle mesh on the CPU: positions, texture coordinates (channel 0), normals, tangents, the
// triangles of sub-mesh 0 and its bounds. With 16-bit indices a mesh holds at most 65,535
// vertices; asking for more is an error, not a silent wrap. The recalculations run in parallel
// over triangles; they are what a seven-million-vertex sphere spends most of its time on.

#include <cstdint>
#include <span>
#include <string>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "engine/core/object.hpp"
#include "engine/render/buffer_allocator.hpp"
#include "engine/render/device_resource.hpp"

namespace engine {

enum class IndexFormat { UInt16, UInt32 };

// An axis-aligned box.
struct Bounds {
    glm::vec3 center{0.0f};
    glm::vec3 extents{0.0f};

    static Bounds FromMinMax(const glm::vec3& min, const glm::vec3& max) {
        return {(min + max) * 0.5f, (max - min) * 0.5f};
    }
    glm::vec3 Min() const { return center - extents; }
    glm::vec3 Max() const { return center + extents; }
    glm::vec3 Size() const { return extents * 2.0f; }
    bool operator==(const Bounds&) const = default;
};

class Mesh : public Object {
public:
    static constexpr std::size_t kMaxUInt16Vertices = 65535;

    Mesh() = default;
    explicit Mesh(std::string name) : Object(std::move(name)) {}

    std::size_t VertexCount() const { return vertices_.size(); }
    std::span<const glm::vec3> Vertices() const { return vertices_; }
    // A vertex count different from the current one drops the other vertex arrays and the
    // triangles (they describe the old vertices). Throws std::invalid_argument when the count
    // does not fit the index format.
    void SetVertices(Buffer<glm::vec3>&& vertices);
    void SetVertices(std::span<const glm::vec3> vertices);

    // Only channel 0 exists. Sizes must match the vertex count (std::invalid_argument).
    std::span<const glm::vec2> UV(int channel = 0) const;
    void SetUVs(int channel, Buffer<glm::vec2>&& uvs);
    void SetUVs(int channel, std::span<const glm::vec2> uvs);
    std::span<const glm::vec3> Normals() const { return normals_; }
    void SetNormals(Buffer<glm::vec3>&& normals);
    std::span<const glm::vec4> Tangents() const { return tangents_; }
    void SetTangents(Buffer<glm::vec4>&& tangents);

    // Three indices per triangle, each below the vertex count (std::invalid_argument otherwise).
    // Only sub-mesh 0 exists.
    std::span<const std::uint32_t> Triangles(int submesh = 0) const;
    void SetTriangles(Buffer<std::uint32_t>&& indices, int submesh = 0);
    void SetTriangles(std::span<const std::uint32_t> indices, int submesh = 0);

    IndexFormat GetIndexFormat() const { return indexFormat_; }
    // UInt16 with more than 65,535 vertices throws std::invalid_argument.
    void SetIndexFormat(IndexFormat format);

    const Bounds& GetBounds() const { return bounds_; }
    void SetBounds(const Bounds& bounds);

    // Unit normals: the sum of the face normals, cross(p1 - p0, p2 - p0), of the triangles that
    // use each vertex.
    void RecalculateNormals();
    // Tangents along +u from the texture coordinates, orthogonal to the normal, w = handedness of
    // the +v direction. Needs normals and texture coordinates (std::logic_error otherwise).
    void RecalculateTangents();
    void RecalculateBounds();

    void Clear();

    std::uint64_t Version() const { return version_; }
    DeviceData& Device() { return device_; }

protected:
    void OnDestroy() override;

private:
    void CheckVertexArray(std::size_t size, const char* what) const;
    void CheckSubmesh(int submesh) const;
    void CheckChannel(int channel) const;
    void CheckIndices(std::span<const std::uint32_t> indices) const;
    void Changed() { ++version_; }

    Buffer<glm::vec3> vertices_;
    Buffer<glm::vec2> uv0_;
    Buffer<glm::vec3> normals_;
    Buffer<glm::vec4> tangents_;
    Buffer<std::uint32_t> indices_;
    IndexFormat indexFormat_ = IndexFormat::UInt16;
    Bounds bounds_;
    std::uint64_t version_ = 1;
    DeviceData device_;
};

}  // namespace engine
