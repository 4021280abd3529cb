#include "apps/vellacor-app/shell_app.hpp"

#include <algorithm>

#include "apps/vellacor-app/first_light_scene.hpp"
#include "engine/ads/ad_provider.hpp"
#include "engine/ads/mobile_ads.hpp"
#include "engine/app/frame_composer.hpp"
#include "engine/audio/audio_listener.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/shell/shell_scenes.hpp"
#include "game/shell/shell_settings.hpp"
#include "sdk/ui/generator_screen_builder.hpp"

namespace vellacor::app {
namespace {

// The generator of the game scene, built with its sky and depth mesh when the scene is; the side
// panel's screen drives it.
struct GameRig {
    FirstLightScene scene;
};

class ShellApp final : public AppScene {
public:
    ShellApp(AppContext& context, std::string firstScene) : firstScene_(std::move(firstScene)) {
        const auto& options = context.options;
        const float uiScale = std::clamp(float(context.composer.Height()) / 720.0f, 1.0f, 3.0f);

        std::string adServer = options.adServer;
        if (adServer.empty() && context.configuration) {
            adServer = engine::AdProvider::OriginOf(context.configuration->ProxyDomainUrl());
            if (!adServer.empty()) adServer += game::ShellSettings::kHouseAdPath;
        }
        engine::MobileAds::SetAdServerUrl(adServer);
        engine::MobileAds::SetScaleFactor(uiScale);
        engine::Log::Info("ad server: " + (adServer.empty() ? std::string("none") : adServer));

        SceneSettings generatorSettings;
        generatorSettings.configuration = context.configuration;
        generatorSettings.cubemapKernel = context.cubemapKernel;
        generatorSettings.autoPan = !options.headless && options.screenshot.empty();

        game::ShellSceneOptions shell;
        shell.uiScale = uiScale;
        shell.buildWorld = [this, generatorSettings](int) {
            // The sky, the depth mesh, the camera and the generator; the first-light scene's own
            // button canvas is not part of the game.
            rig_ = std::make_shared<GameRig>();
            rig_->scene = BuildFirstLightScene(generatorSettings);
            if (auto button = rig_->scene.depthMeshButton) {
                if (auto* canvas = button->GetComponent<engine::RectTransform>()->RootCanvas()) {
                    engine::Object::Destroy(engine::RefTo(canvas->GameObject()));
                }
            }
            rig_->scene.generator->Load();
            return game::GameWorldParts{};
        };
        shell.buildSidePanel = [this](engine::GameObject& panel) {
            if (!rig_) return;
            GeneratorScreenSettings settings;
            settings.generator = rig_->scene.generator;
            settings.skyboxMesh = rig_->scene.depthMesh;
            settings.demoCamera = rig_->scene.demoCamera;
            auto screen = BuildGeneratorScreen(settings);
            // The screen's tree moves into the panel; its own canvas goes.
            auto& canvasObject = screen.canvas->GameObject();
            for (const auto& child : std::vector(canvasObject.Children())) {
                child->Transform().SetParent(&panel.Transform(), false);
            }
            engine::Object::Destroy(engine::RefTo(canvasObject));
        };
        game::ShellScenes::Register(std::move(shell));
        engine::SceneManager::LoadScene(firstScene_);
    }

    bool Ready() const override { return engine::SceneManager::ActiveScene().Name() == firstScene_; }

private:
    std::string firstScene_;
    std::shared_ptr<GameRig> rig_;
};

}  // namespace

void ApplyShellSettings(const AppSettings& settings) {
    const int cars = int(game::ShellSceneOptions{}.cars.size());
    game::ShellScenes::Session().chosenCar = settings.car < cars ? settings.car : 0;
    engine::AudioListener::SetPause(settings.muted);
}

void CollectShellSettings(AppSettings& settings) {
    settings.car = game::ShellScenes::Session().chosenCar;
    settings.muted = engine::AudioListener::Pause();
}

std::unique_ptr<AppScene> BuildShellApp(AppContext& context, const std::string& firstScene) {
    return std::make_unique<ShellApp>(context, firstScene);
}

}  // namespace vellacor::app
