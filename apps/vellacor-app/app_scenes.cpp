// The one place where vellacor-app picks the scene it shows. Each scene lives in files of its own
// and has a Build...(AppContext&) function; add yours here with the option that selects it.

#include "apps/vellacor-app/app_scene.hpp"
#include "apps/vellacor-app/first_light_scene.hpp"
#include "apps/vellacor-app/generator_screen_scene.hpp"
#include "apps/vellacor-app/shell_app.hpp"
#include "apps/vellacor-app/world_app_scene.hpp"

namespace vellacor::app {

std::string NoUsableKeyMessage(const std::string& reason) {
    const std::string how =
        "give one with --api-key KEY, the environment variable VELLACOR_API_KEY or a .vellacor file "
        "(skybox-service --show-dev-key DB prints a local service's development key)";
    if (reason.empty()) return "no API key found for the Skybox service: " + how;
    return "the Skybox service refused the API key (" + reason + "): " + how;
}

std::unique_ptr<AppScene> BuildAppScene(AppContext& context) {
    const auto& options = context.options;
    if (options.world) return BuildWorldApp(context);
    std::string scene = options.scene;
    // Asking for a generated world or the depth mesh means the generator scene.
    if (scene.empty()) scene = !options.prompt.empty() || options.depthMesh ? "generator" : "menu";
    if (scene == "menu" || scene == "game") return BuildShellApp(context, scene);
    if (scene == "first-light") return BuildFirstLightApp(context);
    return BuildGeneratorScreenApp(context);
}

}  // namespace vellacor::app
