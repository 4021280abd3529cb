#pragma once
// The app shell in vellacor-app: the "menu" and "game" scenes of game/shell, with the generator
// screen in the game scene's side panel, the ads fed by the service's house ads (or --ad-server),
// and the first scene opened by name.

#include <memory>
#include <string>

#include "apps/vellacor-app/app_scene.hpp"
#include "apps/vellacor-app/app_settings.hpp"

namespace vellacor::app {

// `firstScene` is "menu" or "game".
std::unique_ptr<AppScene> BuildShellApp(AppContext& context, const std::string& firstScene);

// The shell's part of the remembered settings: the car last chosen and whether sound is muted.
void ApplyShellSettings(const AppSettings& settings);
void CollectShellSettings(AppSettings& settings);

}  // namespace vellacor::app
