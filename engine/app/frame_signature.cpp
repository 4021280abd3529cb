#include "engine/app/frame_signature.hpp"

#include <cstring>
#include <type_traits>
#include <variant>

#include <glm/mat4x4.hpp>

#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/light.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/reflection_probe.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_texture.hpp"
#include "engine/render/render_world.hpp"

namespace engine {
namespace {
// Boost's hash_combine, on 64 bits.
struct Hasher {
    std::uint64_t value = 0;

    void Add(std::uint64_t v) { value ^= v + 0x9e3779b97f4a7c15ull + (value << 6) + (value >> 2); }
    void Add(const void* pointer) { Add(std::uint64_t(reinterpret_cast<std::uintptr_t>(pointer))); }
    void Add(float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        Add(std::uint64_t(bits));
    }
    void Add(const glm::mat4& m) {
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r) Add(m[c][r]);
    }
    void Add(const glm::vec4& v) {
        for (int i = 0; i < 4; ++i) Add(v[i]);
    }
    void Add(const Color& c) { Add(glm::vec4(c.r, c.g, c.b, c.a)); }

    void Add(const PropertySheet& sheet) {
        Add(std::uint64_t(sheet.Size()));
        for (const auto& [name, value] : sheet.Values()) {
            Add(std::uint64_t(std::hash<std::string>{}(name)));
            std::visit(
                [this](const auto& v) {
                    using V = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<V, int>) {
                        Add(std::uint64_t(std::uint32_t(v)));
                    } else if constexpr (std::is_same_v<V, Ref<Texture>>) {
                        Add(v.Get());
                        if (v) Add(v->Version());
                    } else {
                        Add(v);
                    }
                },
                value);
        }
    }
    // The material's values change its version; the textures it reads change their own.
    void Add(const Material* material) {
        Add(static_cast<const void*>(material));
        if (!material) return;
        Add(static_cast<const void*>(material->GetShader().Get()));
        Add(material->Version());
        for (const auto& [name, value] : material->Properties().Values()) {
            if (const auto* texture = std::get_if<Ref<Texture>>(&value); texture && *texture) Add((*texture)->Version());
        }
    }
};
}  // namespace

std::uint64_t FrameSignature::World(int width, int height) {
    Hasher h;
    h.Add(std::uint64_t(width) << 32 | std::uint64_t(std::uint32_t(height)));
    h.Add(RenderWorld::Version());
    h.Add(DynamicGI::EnvironmentUpdateCount());
    h.Add(RenderSettings::Skybox().Get());
    for (const Camera* camera : RenderWorld::Cameras()) {
        h.Add(static_cast<const void*>(camera));
        h.Add(camera->WorldToCameraMatrix());
        h.Add(camera->FieldOfView());
        h.Add(camera->NearClipPlane());
        h.Add(camera->FarClipPlane());
        h.Add(std::uint64_t(camera->ClearFlags()));
        h.Add(camera->BackgroundColor());
        h.Add(camera->Depth());
        h.Add(camera->Rect());
        h.Add(static_cast<const void*>(camera->TargetTexture().Get()));
        if (camera->TargetTexture()) {
            h.Add(std::uint64_t(camera->TargetTexture()->Width()) << 32 | std::uint32_t(camera->TargetTexture()->Height()));
        }
    }
    for (const MeshRenderer* renderer : RenderWorld::MeshRenderers()) {
        h.Add(static_cast<const void*>(renderer));
        h.Add(renderer->Transform().LocalToWorldMatrix());
        h.Add(renderer->SharedMaterial().Get());
        if (renderer->HasPropertyBlock()) {
            h.Add(renderer->PropertyBlockVersion());
            h.Add(renderer->PropertyBlock().Properties());
        }
        auto filter = renderer->GetComponent<MeshFilter>();
        const Mesh* mesh = filter ? filter->SharedMesh().Get() : nullptr;
        h.Add(static_cast<const void*>(mesh));
        if (mesh) h.Add(mesh->Version());
    }
    for (const Light* light : RenderWorld::Lights()) {
        h.Add(static_cast<const void*>(light));
        h.Add(std::uint64_t(light->Type()));
        h.Add(light->Color());
        h.Add(light->Intensity());
        h.Add(light->Range());
        h.Add(light->SpotAngle());
        h.Add(light->Transform().LocalToWorldMatrix());
    }
    for (const ReflectionProbe* probe : RenderWorld::ReflectionProbes()) {
        h.Add(static_cast<const void*>(probe));
        h.Add(std::uint64_t(probe->RenderRequests()));
        // A probe drawn every frame changes whenever what it sees does: count it as changed.
        if (probe->Mode() == ReflectionProbeMode::Realtime &&
            probe->RefreshMode() == ReflectionProbeRefreshMode::EveryFrame) {
            static std::uint64_t frames = 0;
            h.Add(++frames);
        }
        h.Add(probe->Transform().LocalToWorldMatrix());
    }
    return h.value;
}

}  // namespace engine
