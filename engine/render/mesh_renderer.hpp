#pragma once
// Draws its object's MeshFilter mesh with a shared material, plus per-renderer overrides from a
// property block (a copy of the block given, as changes to the caller's block must be set again).
// It is in the RenderWorld while active and enabled.

#include "engine/core/component.hpp"
#include "engine/render/material.hpp"
#include "engine/render/material_property_block.hpp"

namespace engine {

class MeshRenderer : public Component {
public:
    const Ref<Material>& SharedMaterial() const { return sharedMaterial_; }
    void SetSharedMaterial(Ref<Material> material) { sharedMaterial_ = std::move(material); }

    // Copies `block` into the renderer.
    void SetPropertyBlock(const MaterialPropertyBlock& block);
    // Writes the renderer's overrides into `block` (cleared first; empty when none are set).
    void GetPropertyBlock(MaterialPropertyBlock& block) const;
    void ClearPropertyBlock();
    bool HasPropertyBlock() const { return hasBlock_; }
    // What the device applies over the material.
    const MaterialPropertyBlock& PropertyBlock() const { return block_; }
    // Grows with every change of the block.
    std::uint64_t PropertyBlockVersion() const { return blockVersion_; }

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    Ref<Material> sharedMaterial_;
    MaterialPropertyBlock block_;
    bool hasBlock_ = false;
    std::uint64_t blockVersion_ = 0;
};

}  // namespace engine
