#pragma once
// What vellacor-app shows: one scene, built from the command line by BuildAppScene
// (app_scenes.cpp, the one place where the app picks it). A scene builds its objects in the
// active scene (cameras, renderers, lights, canvases register themselves with the render world
// and the frame composer draws them) and keeps whatever it must drive; the app runs the frame
// loop around it and ends a headless run once the scene is Ready() and --frames frames passed.

#include <memory>
#include <optional>
#include <string>

#include "apps/vellacor-app/app_options.hpp"
#include "engine/core/object.hpp"
#include "engine/render/compute_shader.hpp"
#include "sdk/client/vellacor_configuration.hpp"

namespace engine {
class FrameComposer;
class FrameLoop;
class ScriptRunner;
}  // namespace engine

namespace vellacor::app {

// What the app made before the scene: the command line, the service to talk to, the GPU kernel
// for panorama conversion (none on a software rasteriser), the loop and the composer.
struct AppContext {
    const AppOptions& options;
    std::optional<VellacorConfiguration> configuration;
    engine::Ref<engine::ComputeShader> cubemapKernel;
    engine::FrameLoop& loop;
    engine::FrameComposer& composer;
};

class AppScene {
public:
    virtual ~AppScene() = default;
    // The scene shows what it was asked to (a world generated at start, say): headless runs
    // and screenshots count their frames from here.
    virtual bool Ready() const { return true; }
    // The painted starting sky is on show (it is painted after the first frame): scripts act
    // from here on, so that their pictures are repeatable.
    virtual bool StartingSkyPainted() const { return true; }
    // It cannot show it; the run ends with status 1 (the scene logged why).
    virtual bool Failed() const { return false; }
    // It failed for want of a key the service takes: the run ends with status 3, as the CLI's.
    virtual bool KeyRefused() const { return false; }
    // Registers the scene's own --script steps and dump-ui sections (engine/app/script_runner.hpp).
    virtual void AddScriptSteps(engine::ScriptRunner&) {}
};

// The line logged when the service takes no key we have; `reason` is the generator's error text.
std::string NoUsableKeyMessage(const std::string& reason);

// The scene the command line asks for.
std::unique_ptr<AppScene> BuildAppScene(AppContext& context);

}  // namespace vellacor::app
