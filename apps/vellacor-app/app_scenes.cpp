// The one place where vellacor-app picks the scene it shows. Each scene lives in files of its own
// and has a Build...(AppContext&) function; add yours here with the option that selects it.

#include "apps/vellacor-app/app_scene.hpp"
#include "apps/vellacor-app/first_light_scene.hpp"

namespace vellacor::app {

std::unique_ptr<AppScene> BuildAppScene(AppContext& context) {
    return BuildFirstLightApp(context);
}

}  // namespace vellacor::app
