#pragma once
// The scene's sky and its environment lighting. The sky material is drawn behind everything;
// DynamicGI::UpdateEnvironment() asks for the ambient light and reflections to be recomputed from
// it (the device installs the handler that does it; the count is for tests and tools).

#include <cstdint>
#include <functional>

#include "engine/render/material.hpp"

namespace engine {

class RenderSettings {
public:
    static const Ref<Material>& Skybox();
    static void SetSkybox(Ref<Material> material);
};

class DynamicGI {
public:
    static void UpdateEnvironment();
    static std::uint64_t EnvironmentUpdateCount();
    // Called by every UpdateEnvironment(); nullptr removes it.
    static void SetEnvironmentUpdateHandler(std::function<void()> handler);
};

}  // namespace engine
