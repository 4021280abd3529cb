#pragma once
// The depth mesh: a sphere of radius 3 around the viewer that shows the current skybox with its
// depth material. It shows the sphere of the chosen density (each density built once and cached
// for the component's life) or a depth-baked copy, passes the depth scale and depth mode to the
// material through the renderer's property block (the shared material is never touched), bakes
// the depth map into the vertices on request, and holds the current skybox asset for the
// generator. Meshes are made one frame after the loading text was announced (OnLoadingChanged),
// so that a screen can draw it first; the High and Epic spheres are made off the main thread
// while frames go on, and shown when they are complete.
//
// The renderer and mesh holder are the MeshRenderer and MeshFilter of the own object.

#include <functional>
#include <map>
#include <set>
#include <optional>
#include <string>

#include "engine/async/event.hpp"
#include "engine/core/component.hpp"
#include "engine/render/material_property_block.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "sdk/generation/mesh_density.hpp"
#include "sdk/generation/zenithor.hpp"

namespace vellacor {

class VellacorSkyboxMesh : public engine::Component {
public:
    // Shader property names of the depth material.
    static constexpr std::string_view DepthMapProperty = "_DepthMap";
    static constexpr std::string_view DepthScaleProperty = "_DepthScale";
    static constexpr std::string_view DepthModeProperty = "_DepthMode";
    static constexpr std::string_view GeneratingMeshText = "Generating mesh...";
    static constexpr std::string_view BakingText = "Baking depth to mesh...";

    // A property below changed (not raised by SkyboxAsset).
    engine::Event<> OnPropertyChanged;
    // True when a loading text appears, false when the work behind it has run.
    engine::Event<bool> OnLoadingChanged;

    // The current skybox asset (set and read by the generator); plain, no notification.
    const engine::Ref<Zenithor>& SkyboxAsset() const { return _skyboxMetadata; }
    void SetSkyboxAsset(engine::Ref<Zenithor> asset) { _skyboxMetadata = std::move(asset); }

    vellacor::MeshDensity MeshDensity() const { return _meshDensity; }
    void SetMeshDensity(vellacor::MeshDensity density);
    // Edited in the range 3 to 10.
    float DepthScale() const { return _depthScale; }
    void SetDepthScale(float depthScale);
    // A depth-baked mesh shown instead of the density sphere; none shows the sphere.
    const engine::Ref<engine::Mesh>& BakedMesh() const { return _bakedMesh; }
    void SetBakedMesh(engine::Ref<engine::Mesh> mesh);

    // The renderer's shared material has its "_DepthMap" set.
    bool HasDepthTexture();
    engine::Ref<engine::MeshRenderer> MeshRenderer();
    engine::Ref<engine::MeshFilter> MeshFilter();
    // The text to show while a mesh is being made; none otherwise.
    const std::optional<std::string>& LoadingText() const { return _loadingText; }
    // The cached sphere of `subdivisions`, if it was built.
    engine::Ref<engine::Mesh> CachedMesh(int subdivisions) const;

    // Shows the baked mesh, or the sphere of the current density (building it after a loading
    // frame when it is not cached yet).
    void UpdateMesh();
    // Writes "_DepthMode" (1 when the material has a depth map and nothing is baked, else 0; only
    // when the material declares it) and "_DepthScale" into the property block and applies it.
    void UpdateMaterialProperties();
    // The sphere of `subdivisions`, from the cache or built and cached now.
    engine::Ref<engine::Mesh> CreateMesh(int subdivisions);
    // Drops the baked mesh, then (after a loading frame) bakes the material's depth map at the
    // block's depth scale into a copy of the shown mesh.
    void BakeMesh();
    // While playing: announces `text`, waits one frame, runs `action`, then ends the loading state
    // whatever happened (a failure goes to the error log). Otherwise runs `action` at once.
    void StartLoading(std::string text, std::function<void()> action);
    void OnMaterialPropertyChanged();
    void EditorPropertyChanged();

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void ShowMesh(const engine::Ref<engine::Mesh>& mesh);
    // Makes the sphere of `subdivisions` on a thread of its own while frames go on, then shows it
    // if it is still the density asked for.
    void BuildInBackground(int subdivisions);
    // Denser spheres (High, Epic) take longer than a frame may: they are made off the main thread.
    static constexpr int kLargestMainThreadSubdivisions = 128;
    std::set<int> _buildsRunning;
    void EndLoading();

    engine::Ref<Zenithor> _skyboxMetadata;
    vellacor::MeshDensity _meshDensity = vellacor::MeshDensity::Medium;
    float _depthScale = 3.0f;
    engine::Ref<engine::Mesh> _bakedMesh;
    // The last mesh BakeMesh made: this component owns it and frees it when it is replaced.
    engine::Ref<engine::Mesh> _ownBakedMesh;
    std::uint64_t _bakeRequests = 0;
    engine::Ref<engine::MeshRenderer> _meshRenderer;
    engine::Ref<engine::MeshFilter> _meshFilter;
    std::optional<engine::MaterialPropertyBlock> _materialPropertyBlock;
    std::map<int, engine::Ref<engine::Mesh>> _meshes;
    std::optional<std::string> _loadingText;
};

}  // namespace vellacor
