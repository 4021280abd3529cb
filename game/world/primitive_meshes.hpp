#pragma once
// The simple meshes the world is built of: boxes, wedges (ramps), cylinders (wheels), capsules
// (the walker) and a ground plane, with normals and texture coordinates, centred on their
// object's origin. Each call hands a new mesh to its caller.

#include <glm/vec3.hpp>

#include "engine/render/mesh.hpp"

namespace game::primitives {

// A box of `size`, centred.
engine::Ref<engine::Mesh> Box(const glm::vec3& size);
// A wedge of `size` rising along +z: flat bottom, full height at the +z end, zero at -z.
engine::Ref<engine::Mesh> Ramp(const glm::vec3& size);
// A cylinder about the x axis (a wheel): `radius`, `width` along x, `segments` around.
engine::Ref<engine::Mesh> Cylinder(float radius, float width, int segments = 20);
// A capsule along y of total `height` and `radius`.
engine::Ref<engine::Mesh> Capsule(float radius, float height, int segments = 16, int rings = 6);
// A square in the xz plane facing up, `size` on a side, texture repeated `tiles` times.
engine::Ref<engine::Mesh> Plane(float size, float tiles = 1);

}  // namespace game::primitives
