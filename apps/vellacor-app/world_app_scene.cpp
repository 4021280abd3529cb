/*
 * Layers the driving world over the generator's scene. The generator's scene is built first,
 * because the parts to switch off are then looked up by name, and the world is built last.
 * Readiness and failure are answered by the generator's scene alone, while both halves add their
 * steps to the same script runner.
 */
#include "apps/vellacor-app/world_app_scene.hpp"

#include <algorithm>

#include "apps/vellacor-app/first_light_scene.hpp"
#include "engine/core/game_object.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/app/app_script_ui.hpp"
#include "engine/app/frame_composer.hpp"
#include "game/world/world_scene.hpp"
#include "game/world/world_script_steps.hpp"

namespace vellacor::app {
namespace {

class WorldApp : public AppScene {
public:
    explicit WorldApp(AppContext& context) : sky_(BuildFirstLightApp(context)) {
        // The generator's own camera and its depth-mesh button (with its canvas) give way to the
        // world's.
        if (auto* camera = engine::ScriptUi::Find("Main Camera")) camera->SetActive(false);
        if (auto* button = engine::ScriptUi::Find("DepthMeshButton")) {
            // The whole canvas goes when the button sits in one; otherwise just the button is
            // switched off.
            auto canvas = button->GetComponentInParent<engine::Canvas>();
            (canvas ? canvas->GameObject() : *button).SetActive(false);
        }
        game::WorldSettings settings;
        // Scales with the frame height: 1080 gives 1.5, 600 stays at 1, and anything above 2160
        // stops at 3.
        settings.uiScale = std::clamp(float(context.composer.Height()) / 720.0f, 1.0f, 3.0f);
        world_ = game::BuildWorld(settings);
    }
    bool Ready() const override { return sky_->Ready(); }
    bool StartingSkyPainted() const override { return sky_->StartingSkyPainted(); }
    bool Failed() const override { return sky_->Failed(); }
    // The generator's steps (wait-state, its dump-ui section) and the world's.
    void AddScriptSteps(engine::ScriptRunner& runner) override {
        sky_->AddScriptSteps(runner);
        // The step reaches world_ through this object, so the runner must not use it after the
        // scene is gone.
        game::RegisterWorldScriptSteps(runner, [this] { return &world_; });
    }

private:
    std::unique_ptr<AppScene> sky_;
    game::World world_;
};

}  // namespace

std::unique_ptr<AppScene> BuildWorldApp(AppContext& context) { return std::make_unique<WorldApp>(context); }

}  // namespace vellacor::app
