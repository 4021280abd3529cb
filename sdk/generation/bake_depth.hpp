#pragma once
// Pushes the vertices of the depth-mesh sphere in or out by a depth map: a bright (near) depth
// puts a vertex at a small radius, a dark (far) one at a large radius, never beyond the depth
// scale. The result is a new mesh; the source mesh and the depth map are left as they are.

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/object.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/texture_2d.hpp"

namespace vellacor {

class BakeDepth {
public:
    // Samples the depth map's green channel bilinearly at each vertex's (u, v) (gamma to linear in
    // linear colour space) and moves the vertex by ComputeDepth. The new mesh is named
    // <name>_DepthBaked and keeps the index format, texture coordinates and triangles; normals,
    // tangents and bounds are recalculated. Throws std::runtime_error "Depth map is not readable!"
    // when the CPU cannot read the depth map.
    static engine::Ref<engine::Mesh> Bake(const engine::Ref<engine::Mesh>& tetrahedronMesh,
                                          const engine::Ref<engine::Texture2D>& depthMap, float depthScale);

    // The same displacement applied to `mesh` itself, for callers that need the baked vertices
    // but not the sphere (an export of a seven-million-vertex mesh should not hold both). The
    // name is kept; normals and bounds are recalculated, tangents are left as they were.
    static void BakeInPlace(engine::Mesh& mesh, const engine::Ref<engine::Texture2D>& depthMap, float depthScale);

    // The unit vector of `input` times clamp(1 / depth + 10 / depthScale, 0, depthScale); `uv` is
    // not used.
    static glm::vec3 ComputeDepth(const glm::vec2& uv, const glm::vec3& input, float depth, float depthScale);
};

}  // namespace vellacor
