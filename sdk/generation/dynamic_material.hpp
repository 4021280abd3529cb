#pragma once
// Gives its object's mesh renderer the material made for the active render pipeline: `HDRP` under
// the high-definition pipeline, `URP` under the universal one, `Standard` under the built-in
// renderer (ours, unless a device reports a pipeline asset). Chosen each time it is enabled.

#include <string_view>

#include "engine/core/component.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_renderer.hpp"

namespace vellacor {

class DynamicMaterial : public engine::Component {
public:
    // Type names of the pipeline assets, as GraphicsDevice::RenderPipelineAssetTypeName() reports
    // them; anything else (the empty name included) is the built-in renderer.
    static constexpr std::string_view HighDefinitionPipelineAsset = "HDRenderPipelineAsset";
    static constexpr std::string_view UniversalPipelineAsset = "UniversalRenderPipelineAsset";

    // Settings.
    engine::Ref<engine::Material> Standard;
    engine::Ref<engine::Material> URP;
    engine::Ref<engine::Material> HDRP;

    const engine::Ref<engine::MeshRenderer>& MeshRenderer() const { return _meshRenderer; }
    void SetMeshRenderer(engine::Ref<engine::MeshRenderer> renderer) { _meshRenderer = std::move(renderer); }

    // Finds the renderer on the own object when none is assigned.
    void UpdateMeshRenderer();

protected:
    void OnEnable() override;

private:
    engine::Ref<engine::MeshRenderer> _meshRenderer;
};

}  // namespace vellacor
