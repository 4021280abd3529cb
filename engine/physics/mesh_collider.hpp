#pragma once
// A collider made from an engine Mesh (its positions and triangles). Static
// (no Rigidbody above it) it is an exact triangle mesh: ground, ramps, buildings. On a
// Rigidbody it becomes the convex hull of the vertices, as triangle meshes cannot move in Bullet.
// The mesh is read when the collider registers; call SetSharedMesh again after editing it.
//
//     auto ground = GameObject::Create("Ground");
//     ground->AddComponent<MeshCollider>()->SetSharedMesh(groundMesh);

#include "engine/physics/collider.hpp"
#include "engine/render/mesh.hpp"

namespace engine {

class MeshCollider : public Collider {
public:
    const Ref<Mesh>& SharedMesh() const { return mesh_; }
    void SetSharedMesh(Ref<Mesh> mesh);

private:
    Ref<Mesh> mesh_;
};

}  // namespace engine
