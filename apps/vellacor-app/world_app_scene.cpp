#include "apps/vellacor-app/world_app_scene.hpp"

#include "apps/vellacor-app/first_light_scene.hpp"
#include "engine/core/game_object.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "game/world/world_scene.hpp"
#include "game/world/world_script_steps.hpp"

namespace vellacor::app {
namespace {

class WorldApp : public AppScene {
public:
    explicit WorldApp(AppContext& context) : sky_(BuildFirstLightApp(context)) {
        // The generator's own camera and its depth-mesh button give way to the world's.
        for (const char* name : {"Main Camera", "DepthMeshButton"}) {
            if (auto object = engine::UiTestHarness::Find(name)) {
                if (auto canvas = object->GetComponentInParent<engine::Canvas>(); canvas && std::string(name) != "Main Camera")
                    canvas->GameObject().SetActive(false);
                else
                    object->SetActive(false);
            }
        }
        game::WorldSettings settings;
        settings.uiScale = float(context.options.height) / 720.0f;
        world_ = game::BuildWorld(settings);
    }
    bool Ready() const override { return sky_->Ready(); }
    bool Failed() const override { return sky_->Failed(); }
    // The generator's steps (wait-state, its dump-ui section) and the world's.
    void AddScriptSteps(engine::ScriptRunner& runner) override {
        sky_->AddScriptSteps(runner);
        game::RegisterWorldScriptSteps(runner, [this] { return &world_; });
    }

private:
    std::unique_ptr<AppScene> sky_;
    game::World world_;
};

}  // namespace

std::unique_ptr<AppScene> BuildWorldApp(AppContext& context) { return std::make_unique<WorldApp>(context); }

}  // namespace vellacor::app
