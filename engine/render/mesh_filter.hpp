#pragma once
// Holds the mesh its object shows; the object's MeshRenderer draws it.

#include "engine/core/component.hpp"
#include "engine/render/mesh.hpp"

namespace engine {

class MeshFilter : public Component {
public:
    const Ref<Mesh>& SharedMesh() const { return sharedMesh_; }
    void SetSharedMesh(Ref<Mesh> mesh) { sharedMesh_ = std::move(mesh); }

private:
    Ref<Mesh> sharedMesh_;
};

}  // namespace engine
