/*
 * Finds the mesh renderer on enable if none was assigned, then picks its material by a substring
 * match, so a type name with a namespace in front still matches.
 */
#include "sdk/generation/dynamic_material.hpp"

#include "engine/render/graphics_device.hpp"

namespace vellacor {

void DynamicMaterial::UpdateMeshRenderer() {
    if (!_meshRenderer) _meshRenderer = GetComponent<engine::MeshRenderer>();
}

void DynamicMaterial::OnEnable() {
    UpdateMeshRenderer();
    // Without a renderer nothing is assigned; the next enable searches again.
    if (!_meshRenderer) return;
    const std::string_view pipeline = engine::GraphicsDevice::Current().RenderPipelineAssetTypeName();
    if (pipeline.find(HighDefinitionPipelineAsset) != std::string_view::npos) {
        _meshRenderer->SetSharedMaterial(HDRP);
    } else if (pipeline.find(UniversalPipelineAsset) != std::string_view::npos) {
        _meshRenderer->SetSharedMaterial(URP);
    } else {
        _meshRenderer->SetSharedMaterial(Standard);
    }
}

}  // namespace vellacor
