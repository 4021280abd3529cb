#pragma once
// The generator screen over the sky: the first-light world (sky, depth mesh, camera, generator)
// with the screen of sdk/ui on top, the way a person uses the app: type a prompt, pick a style,
// press GENERATE, watch the progress and see the world appear. With --prompt it generates that
// world at start, as if typed in, and counts as Ready once it is shown.

#include <memory>

#include "apps/vellacor-app/app_scene.hpp"

namespace vellacor::app {

std::unique_ptr<AppScene> BuildGeneratorScreenApp(AppContext& context);

}  // namespace vellacor::app
