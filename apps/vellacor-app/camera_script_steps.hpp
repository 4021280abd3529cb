#pragma once
// The app's camera in scripts (see engine/app/script_runner.hpp):
//   look YAW PITCH [ZOOM]   aims the demo camera at once (degrees; positive pitch looks down;
//                           ZOOM as --camera-zoom), so that pictures of one world can be taken
//                           in several directions in one run

#include "engine/app/script_runner.hpp"
#include "sdk/ui/vella_demo_camera.hpp"

namespace vellacor::app {

void AddCameraScriptSteps(engine::ScriptRunner& runner, engine::Ref<VellaDemoCamera> camera);

}  // namespace vellacor::app
