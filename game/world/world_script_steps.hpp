#pragma once
// The driving world's steps for app scripts (`vellacor-app --script`):
//   hold NAME SECONDS            press the control NAME (a pedal, a steering or horn button),
//                                keep it pressed while the frames of SECONDS run, release it
//   joystick X Y SECONDS         push the joystick towards (X, Y) (-1..1 each, y up) for SECONDS
//   dump-world FILE              DumpWorld() as JSON
// and a "world" section in dump-ui. The world is looked up when a step runs, so a scene that is
// rebuilt (the shell's "game" scene) is followed; none: the steps fail with a clear error.

#include <functional>

#include "engine/app/script_runner.hpp"

namespace game {

struct World;

void RegisterWorldScriptSteps(engine::ScriptRunner& runner, std::function<const World*()> world);

}  // namespace game
