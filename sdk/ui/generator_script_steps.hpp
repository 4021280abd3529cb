#pragma once
// The generator screen's part of app scripts (see engine/app/script_runner.hpp):
//   wait-state NeedApiKey|Ready|Generating SECONDS   until the generator is in that state
//   remix-image FILE                                 a PNG or JPEG becomes the remix image (the
//                                                    editor's upload, which a device build hides)
// and, in `dump-ui`, a "generator" section (state, percentage, lastError) and the kind and on/off
// of MultiToggle switches.

#include "engine/app/script_runner.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"

namespace vellacor {

void AddGeneratorScriptSteps(engine::ScriptRunner& runner, engine::Ref<VellacorSkyboxGenerator> generator);

// "NeedApiKey", "Ready" or "Generating".
std::string_view StateName(VellacorSkyboxGenerator::State state);

}  // namespace vellacor
