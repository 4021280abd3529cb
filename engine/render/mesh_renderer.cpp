/*
 * Pairs each change of the override block with its flag and a higher version, so a block set
 * without any values still counts as present until ClearPropertyBlock(). Enabling and disabling
 * add and remove the renderer in RenderWorld.
 */
#include "engine/render/mesh_renderer.hpp"

#include "engine/render/render_world.hpp"

namespace engine {

void MeshRenderer::SetPropertyBlock(const MaterialPropertyBlock& block) {
    block_ = block;
    hasBlock_ = true;
    ++blockVersion_;
}

void MeshRenderer::GetPropertyBlock(MaterialPropertyBlock& block) const {
    block = hasBlock_ ? block_ : MaterialPropertyBlock();
}

void MeshRenderer::ClearPropertyBlock() {
    block_.Clear();
    hasBlock_ = false;
    ++blockVersion_;
}

void MeshRenderer::OnEnable() { RenderWorld::Add(*this); }
void MeshRenderer::OnDisable() { RenderWorld::Remove(*this); }

}  // namespace engine
