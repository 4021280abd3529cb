#pragma once
// The Bullet shape of a collider (internal to engine/physics), at its object's world scale.

#include "engine/physics/collider.hpp"

namespace engine {

// Volume of the collider's shape at `scale`, for the centre of mass of a body of several; 1 for
// shapes without a simple volume (meshes).
float ShapeVolume(const Collider& collider, const glm::vec3& scale);
// Builds (or rebuilds) the collider's shape into its Impl: boxes, spheres and capsules as such,
// mesh colliders as exact triangle meshes when static and convex hulls on bodies (`onBody`).
// Leaves no shape for an empty mesh.
void BuildShape(Collider& collider, bool onBody);

}  // namespace engine
