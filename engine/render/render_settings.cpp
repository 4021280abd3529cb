/*
 * Keeps the sky material, the update count and the handler in one static object, built on first
 * use, that both classes share.
 */
#include "engine/render/render_settings.hpp"

namespace engine {
namespace {
struct Settings {
    Ref<Material> skybox;
    std::uint64_t environmentUpdates = 0;
    std::function<void()> environmentHandler;
};
Settings& TheSettings() {
    static Settings settings;
    return settings;
}
}  // namespace

const Ref<Material>& RenderSettings::Skybox() { return TheSettings().skybox; }
void RenderSettings::SetSkybox(Ref<Material> material) { TheSettings().skybox = std::move(material); }

void DynamicGI::UpdateEnvironment() {
    // Counted before the handler runs, so a handler reading the count finds its own update
    // included.
    ++TheSettings().environmentUpdates;
    // Calling an empty std::function would throw.
    if (TheSettings().environmentHandler) TheSettings().environmentHandler();
}

std::uint64_t DynamicGI::EnvironmentUpdateCount() { return TheSettings().environmentUpdates; }

void DynamicGI::SetEnvironmentUpdateHandler(std::function<void()> handler) {
    TheSettings().environmentHandler = std::move(handler);
}

}  // namespace engine
