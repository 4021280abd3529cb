#pragma once
// `vellacor-app --world`: the driving world over the generator's scene. The generator's sky (the
// painted starting sky, or the world generated with --prompt) is the world's sky; its demo
// camera and depth mesh stay out of the picture while the walker's or the car's camera shows it.

#include <memory>

#include "apps/vellacor-app/app_scene.hpp"

namespace vellacor::app {

std::unique_ptr<AppScene> BuildWorldApp(AppContext& context);

}  // namespace vellacor::app
