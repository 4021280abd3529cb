#pragma once
// engine/core, its front page and section index.
// Scenes and their objects: Object, GameObject, Transform, Component and its moments, scenes by
// name, the player loop's passes, Time, the log, resources and the text rules shared by every
// module. No rendering, no input, no I/O.
//
// Include this header for the whole module, or one section for a part of it:
//   application.hpp      Facts about the running application: playing or editing, its …
//   build_scope.hpp      While a BuildScope lives, components added to active objects are not …
//   component.hpp        A behaviour attached to a GameObject
//   game_object.hpp      An object of a scene: a name, an active flag, a Transform (always …
//   log.hpp              The log: information, warning and error lines written to every …
//   log_capture.hpp      Collects log lines while it lives, for tests
//   object.hpp           Engine objects: textures, meshes, materials, game objects and …
//   object_template.hpp  A template from which copies (rows of a list, cars, markers) are …
//   object_utils.hpp     The one way textures, materials, meshes and objects are freed: …
//   player_loop.hpp      The component passes of one frame, called by the frame loop …
//   resources.hpp        Resources loaded by name ("mute", "unmute"): a registry of …
//   routine.hpp          Per-frame routines: C++20 coroutines returning Routine, started by a …
//   scene.hpp            A loaded scene: its name and the root objects it owns
//   scene_manager.hpp    Scenes by name
//   string_utils.hpp     The few text helpers every layer needs: white space by Unicode's …
//   time.hpp             Time as the frame loop sees it
//   transform.hpp        Position, rotation and scale of a GameObject, and its place in the …

#include "engine/core/application.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/object.hpp"
#include "engine/core/object_template.hpp"
#include "engine/core/object_utils.hpp"
#include "engine/core/player_loop.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/string_utils.hpp"
#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"
