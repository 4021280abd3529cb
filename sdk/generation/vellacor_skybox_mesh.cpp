/*
 * Chooses and builds the mesh that a skybox is drawn on, and passes the depth settings to its
 * material. UpdateMesh shows the baked mesh if there is one, else the mesh for the current
 * density, which is built once and cached in _meshes. Large meshes are built on a thread of their
 * own, while smaller ones and bakes run in a routine that reports loading, or at once where no
 * routine can run. Since work can finish after the settings have changed, it checks them again
 * before it shows its result.
 */
#include "sdk/generation/vellacor_skybox_mesh.hpp"

#include <chrono>
#include <future>

#include <utility>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object_utils.hpp"
#include "engine/core/routine.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/generation/bake_depth.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"

namespace vellacor {

void VellacorSkyboxMesh::SetMeshDensity(vellacor::MeshDensity density) {
    if (density == _meshDensity) return;
    _meshDensity = density;
    UpdateMesh();
    OnPropertyChanged();
}

// Depth is scaled through the material, so the mesh need not be rebuilt.
void VellacorSkyboxMesh::SetDepthScale(float depthScale) {
    if (depthScale == _depthScale) return;
    _depthScale = depthScale;
    UpdateMaterialProperties();
    OnPropertyChanged();
}

void VellacorSkyboxMesh::SetBakedMesh(engine::Ref<engine::Mesh> mesh) {
    if (mesh == _bakedMesh) return;
    // The old mesh is swapped out first and destroyed last, so that the filter has been given its
    // replacement by then. A mesh that came from outside is not destroyed.
    engine::Ref<engine::Mesh> previous = std::exchange(_bakedMesh, std::move(mesh));
    UpdateMesh();
    UpdateMaterialProperties();
    // A bake of ours that is no longer shown is freed (it may hold millions of vertices).
    if (previous && previous == _ownBakedMesh) {
        engine::ObjectUtils::Destroy(previous);
        _ownBakedMesh = nullptr;
    }
    OnPropertyChanged();
}

engine::Ref<engine::MeshRenderer> VellacorSkyboxMesh::MeshRenderer() {
    // Looked up again on later calls while it is null, but not once the component is destroyed.
    if (!_meshRenderer && !IsDestroyed()) _meshRenderer = GetComponent<engine::MeshRenderer>();
    return _meshRenderer;
}

engine::Ref<engine::MeshFilter> VellacorSkyboxMesh::MeshFilter() {
    if (!_meshFilter && !IsDestroyed()) _meshFilter = GetComponent<engine::MeshFilter>();
    return _meshFilter;
}

bool VellacorSkyboxMesh::HasDepthTexture() {
    auto renderer = MeshRenderer();
    if (!renderer || !renderer->SharedMaterial()) return false;
    return static_cast<bool>(renderer->SharedMaterial()->GetTexture(DepthMapProperty));
}

engine::Ref<engine::Mesh> VellacorSkyboxMesh::CachedMesh(int subdivisions) const {
    auto found = _meshes.find(subdivisions);
    // An entry whose mesh is null counts as missing, so the mesh is built again.
    if (found == _meshes.end() || !found->second) return nullptr;
    return found->second;
}

void VellacorSkyboxMesh::ShowMesh(const engine::Ref<engine::Mesh>& mesh) {
    if (auto filter = MeshFilter()) filter->SetSharedMesh(mesh);
}

void VellacorSkyboxMesh::UpdateMesh() {
    if (_bakedMesh) {
        ShowMesh(_bakedMesh);
        return;
    }
    const int subdivisions = SubdivisionsFor(_meshDensity);
    if (auto cached = CachedMesh(subdivisions)) {
        ShowMesh(cached);
        return;
    }
    // The last three conditions are those a routine needs. Where they fail, even a large mesh is
    // built at once by StartLoading.
    if (subdivisions > kLargestMainThreadSubdivisions && engine::Application::IsPlaying() && !IsDestroyed() &&
        GameObject().ActiveInHierarchy()) {
        BuildInBackground(subdivisions);
        return;
    }
    StartLoading(std::string(GeneratingMeshText), [this, subdivisions] {
        auto mesh = CreateMesh(subdivisions);
        // A density change or a bake made while this one waited has the last word.
        if (!_bakedMesh && SubdivisionsFor(_meshDensity) == subdivisions) ShowMesh(mesh);
    });
}

void VellacorSkyboxMesh::BuildInBackground(int subdivisions) {
    // One build per density at a time; a second ask while it runs waits for the same one.
    if (!_buildsRunning.insert(subdivisions).second) return;
    StartRoutine([this, subdivisions]() -> engine::Routine {
        _loadingText = std::string(GeneratingMeshText);
        OnLoadingChanged(true);
        struct EndOnExit {
            VellacorSkyboxMesh* mesh;
            int subdivisions;
            ~EndOnExit() {
                // The density is released before EndLoading, so an exception from a loading
                // handler cannot block later builds of it.
                mesh->_buildsRunning.erase(subdivisions);
                // An exception that left a destructor would end the program, so it is logged
                // instead.
                try {
                    mesh->EndLoading();
                } catch (...) {
                    engine::Log::Exception(std::current_exception(), "VellacorSkyboxMesh loading");
                }
            }
        } end{this, subdivisions};
        // Its own thread rather than a pool worker, so that the build's own rows still spread over
        // the pool. The mesh is handed over only once it is complete.
        auto build = std::async(std::launch::async, [subdivisions] { return TetrahedronMesh::GenerateMesh(subdivisions); });
        // Asks with a zero timeout, so the main thread never blocks while it waits. If the routine
        // is torn down here, the future goes before end, and its destructor waits for the thread;
        // the density is therefore released only when its build is over.
        co_await engine::WaitUntil{[&build] { return build.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }};
        // Rethrows an error from the build thread; end still closes the loading state.
        auto mesh = build.get();
        // A bake may have built the same density through CreateMesh meanwhile. The cached mesh
        // wins, as it may already be in use.
        if (auto cached = CachedMesh(subdivisions)) {
            mesh = cached;
        } else {
            _meshes[subdivisions] = mesh;
        }
        // After a switch to another density during the build, the mesh is only cached, ready for a
        // switch back.
        if (!_bakedMesh && SubdivisionsFor(_meshDensity) == subdivisions) ShowMesh(mesh);
    });
}

engine::Ref<engine::Mesh> VellacorSkyboxMesh::CreateMesh(int subdivisions) {
    if (auto cached = CachedMesh(subdivisions)) return cached;
    auto mesh = TetrahedronMesh::GenerateMesh(subdivisions);
    _meshes[subdivisions] = mesh;
    return mesh;
}

void VellacorSkyboxMesh::UpdateMaterialProperties() {
    if (!_materialPropertyBlock) _materialPropertyBlock.emplace();
    // A baked mesh already has the depth in its vertices, so the mode is 0 for it; 1 would
    // displace it a second time.
    const int depthMode = HasDepthTexture() && !_bakedMesh ? 1 : 0;
    auto renderer = MeshRenderer();
    if (renderer && renderer->SharedMaterial() &&
        renderer->SharedMaterial()->HasProperty(DepthModeProperty)) {
        _materialPropertyBlock->SetInt(DepthModeProperty, depthMode);
    }
    _materialPropertyBlock->SetFloat(DepthScaleProperty, _depthScale);
    if (renderer) renderer->SetPropertyBlock(*_materialPropertyBlock);
}

void VellacorSkyboxMesh::BakeMesh() {
    // Drops the current bake first, so that UpdateMesh goes back to the mesh for the density.
    SetBakedMesh(nullptr);
    // Three calls in one frame get the numbers 1, 2 and 3. When their actions run the counter is
    // 3, so the first two return.
    const std::uint64_t request = ++_bakeRequests;
    StartLoading(std::string(BakingText), [this, request] {
        // Of several bakes asked for before any ran, the last one alone is made.
        if (request != _bakeRequests) return;
        engine::Ref<engine::Texture2D> depthMap;
        auto renderer = MeshRenderer();
        if (renderer && renderer->SharedMaterial()) {
            depthMap = engine::RefCast<engine::Texture2D>(
                renderer->SharedMaterial()->GetTexture(DepthMapProperty));
        }
        const float depthScale = _materialPropertyBlock
                                     ? _materialPropertyBlock->GetFloat(DepthScaleProperty)
                                     : _depthScale;
        auto filter = MeshFilter();
        engine::Ref<engine::Mesh> shown = filter ? filter->SharedMesh() : nullptr;
        // A bake is never baked again: that would apply the depth twice.
        if (shown && (shown == _bakedMesh || shown == _ownBakedMesh)) shown = CreateMesh(SubdivisionsFor(_meshDensity));
        auto baked = BakeDepth::Bake(shown, depthMap, depthScale);
        // _ownBakedMesh is set only afterwards, because SetBakedMesh compares the old mesh with it
        // to decide whether to free it.
        SetBakedMesh(baked);  // frees a previous bake of ours
        _ownBakedMesh = baked;
    });
}

void VellacorSkyboxMesh::StartLoading(std::string text, std::function<void()> action) {
    // Routines need a playing loop and an active object; elsewhere the work is done at once.
    if (!engine::Application::IsPlaying() || IsDestroyed() || !GameObject().ActiveInHierarchy()) {
        // On this path no loading change is reported, and an exception goes straight to the
        // caller.
        action();
        return;
    }
    StartRoutine([this, text = std::move(text), action = std::move(action)]() -> engine::Routine {
        // Set before the notification, so that a handler can already read the text.
        _loadingText = text;
        OnLoadingChanged(true);
        // Ends the loading state when the action has run, failed, or the routine was stopped.
        struct EndOnExit {
            VellacorSkyboxMesh* mesh;
            ~EndOnExit() {
                try {
                    mesh->EndLoading();
                } catch (...) {
                    engine::Log::Exception(std::current_exception(), "VellacorSkyboxMesh loading");
                }
            }
        } end{this};
        // Gives the loading state a frame to appear before the action holds up the main thread.
        co_await engine::NextFrame{};
        action();
    });
}

void VellacorSkyboxMesh::EndLoading() {
    _loadingText.reset();
    OnLoadingChanged(false);
}

void VellacorSkyboxMesh::OnMaterialPropertyChanged() {
    UpdateMaterialProperties();
    OnPropertyChanged();
}

// The setters may have been bypassed, so everything that depends on the fields is applied again.
void VellacorSkyboxMesh::EditorPropertyChanged() {
    UpdateMesh();
    UpdateMaterialProperties();
    OnPropertyChanged();
}

void VellacorSkyboxMesh::OnEnable() {
    UpdateMesh();
    UpdateMaterialProperties();
}

// Takes the depth overrides off the renderer. The block is dropped too, and OnEnable builds a new
// one from the fields.
void VellacorSkyboxMesh::OnDisable() {
    auto renderer = MeshRenderer();
    if (renderer && _materialPropertyBlock) {
        renderer->ClearPropertyBlock();
        _materialPropertyBlock.reset();
    }
}

// Frees the cached meshes and the component's own bake; a baked mesh set from outside stays with
// its owner.
void VellacorSkyboxMesh::OnDestroy() {
    for (auto& [subdivisions, mesh] : _meshes) {
        if (mesh) engine::ObjectUtils::Destroy(mesh);
    }
    _meshes.clear();
    if (_ownBakedMesh) engine::ObjectUtils::Destroy(_ownBakedMesh);
    _ownBakedMesh = nullptr;
}

}  // namespace vellacor
