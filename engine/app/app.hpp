#pragma once
// engine/app, its front page and section index.
// What runs a frame: the frame loop, the frame composer (cameras, canvases and overlays in
// order on one GL context), the SDL window and the headless EGL context, and the --script
// runner with its extension points.
//
// Include this header for the whole module, or one section for a part of it:
//   app_script.hpp            The text of an app script (`vellacor-app --script FILE`): one step a …
//   app_script_ui.hpp         What app scripts and `dump-ui` see of the live UI: objects found by …
//   egl_headless_context.hpp  An OpenGL context without any window or display server: EGL on …
//   frame_composer.hpp        Makes each picture of the app on one OpenGL context, the same way in …
//   frame_loop.hpp            The main loop of the app and of headless tests and tools
//   pointer_input.hpp         The frame's pointer input as the UI takes it: engine/input's state …
//   script_runner.hpp         Runs an app script (see app_script.hpp) against the live UI, step …
//   sdl_window.hpp            The app's window: SDL2 with an OpenGL 4.3 core context (OpenGL ES …

#include "engine/app/app_script.hpp"
#include "engine/app/app_script_ui.hpp"
#include "engine/app/egl_headless_context.hpp"
#include "engine/app/frame_composer.hpp"
#include "engine/app/frame_loop.hpp"
#include "engine/app/pointer_input.hpp"
#include "engine/app/script_runner.hpp"
#include "engine/app/sdl_window.hpp"
