#include "apps/vellacor-app/shell_app.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "apps/vellacor-app/first_light_scene.hpp"
#include "engine/ads/ad_provider.hpp"
#include "engine/ads/mobile_ads.hpp"
#include "engine/app/frame_composer.hpp"
#include "engine/app/script_runner.hpp"
#include "engine/audio/audio_listener.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/shell/ad_manager.hpp"
#include "game/shell/shell_scenes.hpp"
#include "game/shell/shell_settings.hpp"
#include "game/world/world_scene.hpp"
#include "game/world/world_script_steps.hpp"
#include "sdk/ui/generator_screen_builder.hpp"
#include "sdk/generation/zenithor.hpp"
#include "sdk/ui/generator_script_steps.hpp"

namespace vellacor::app {
namespace {

engine::Ref<game::AdManager> KeptAdManager() {
    auto object = engine::SceneManager::DontDestroyOnLoadScene().FindRoot("AdManager");
    return object ? object->GetComponent<game::AdManager>() : nullptr;
}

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

        BuildGeneratorRig(context);

        game::ShellSceneOptions shell = ShellOptions();
        shell.uiScale = uiScale;
        shell.buildWorld = [this, uiScale](int chosenCar) { return BuildGameWorld(chosenCar, uiScale); };
        shell.buildSidePanel = [this](engine::GameObject& panel) { BuildSidePanel(panel); };
        game::ShellScenes::Register(std::move(shell));
        // The world lives and dies with the game scene.
        sceneLoaded_ = engine::SceneManager::SceneLoaded().Subscribe([this](engine::Scene& scene) {
            if (scene.Name() != "game") world_.reset();
        });
        engine::SceneManager::LoadScene(firstScene_);
    }

    ~ShellApp() override { engine::SceneManager::SceneLoaded().Unsubscribe(sceneLoaded_); }

    // The first scene is up and its banner has arrived (or failed to): pictures show the banner.
    bool Ready() const override {
        if (engine::SceneManager::ActiveScene().Name() != firstScene_) return false;
        auto ads = KeptAdManager();
        return ads && ads->bannerView && !ads->bannerView->IsLoading() && StartingSkyPainted();
    }
    bool StartingSkyPainted() const override { return rig_.startingSky->Painted(); }

    void AddScriptSteps(engine::ScriptRunner& runner) override {
        AddGeneratorScriptSteps(runner, rig_.generator);
        game::RegisterWorldScriptSteps(runner, [this]() -> const game::World* { return world_ ? &*world_ : nullptr; });
        // The car the player drives has come at least METRES from where it was parked.
        runner.RegisterStep("expect-driven", {1}, [this](engine::ScriptRunner&, const engine::ScriptStep& step) {
            if (!world_ || !world_->interaction) throw engine::ScriptError("the game scene has no world");
            const int index = world_->interaction->currentCarIndex;
            if (!world_->interaction->isInCar || index < 0 || index >= int(world_->cars.size())) {
                throw engine::ScriptError("the player is not in a car");
            }
            const auto& car = world_->cars[std::size_t(index)];
            const float moved = glm::distance(car.root->Transform().Position(), parked_[std::size_t(index)]);
            if (moved < float(step.Number(0))) {
                throw engine::ScriptError(car.root->Name() + " moved " + std::to_string(moved) + " m");
            }
        });
        // An interstitial now, as the next turn of the schedule would show it.
        runner.RegisterStep("show-interstitial", {1}, [](engine::ScriptRunner& r, const engine::ScriptStep& step) {
            r.WaitUntil([] { return KeptAdManager() && KeptAdManager()->_interstitialAd; }, step.Seconds(0),
                        "an interstitial ad to load");
            KeptAdManager()->TakeTurn();
            r.RunFrames(2);
        });
        runner.RegisterStep("wait-banner", {1}, [](engine::ScriptRunner& r, const engine::ScriptStep& step) {
            r.WaitUntil([] { return KeptAdManager() && KeptAdManager()->bannerView && KeptAdManager()->bannerView->IsVisible(); },
                        step.Seconds(0), "the banner to show");
        });
        // The sky on show is a generated world whose prompt holds the text (an enhanced prompt
        // wraps the user's words), and no error was reported.
        runner.RegisterStep("expect-world", {0, engine::StepSignature::Text::Required},
                            [this](engine::ScriptRunner&, const engine::ScriptStep& step) {
                                const auto& error = rig_.generator->LastError();
                                if (!error.empty()) throw engine::ScriptError("the generator failed: " + error);
                                auto asset = rig_.depthMesh ? rig_.depthMesh->SkyboxAsset() : nullptr;
                                if (!asset) throw engine::ScriptError("no generated world is on show");
                                if (asset->Prompt().find(*step.text) == std::string::npos) {
                                    throw engine::ScriptError("the world on show is \"" + asset->Prompt() + "\"");
                                }
                            });
        runner.AddDumpSection("shell", [] {
            nlohmann::ordered_json shell;
            shell["Scene"] = engine::SceneManager::ActiveScene().Name();
            shell["SelectedCar"] = game::ShellScenes::Session().chosenCar;
            shell["Muted"] = engine::AudioListener::Pause();
            auto ads = KeptAdManager();
            shell["BannerView"] = ads && ads->bannerView && ads->bannerView->IsVisible() ? "shown" : "empty";
            shell["InterstitialAd"] = !ads                                ? "none"
                                      : ads->ShowingInterstitial()        ? "showing"
                                      : ads->_interstitialAd              ? "loaded"
                                                                          : "none";
            return shell;
        });
    }

private:
    // The generator with its sky, depth mesh and camera, kept for the app's life: the sky a
    // player generates in the side panel is still there after a trip to the menu.
    void BuildGeneratorRig(AppContext& context) {
        SceneSettings settings;
        settings.configuration = context.configuration;
        settings.cubemapKernel = context.cubemapKernel;
        settings.autoPan = !context.options.headless && context.options.screenshot.empty() && context.options.script.empty();
        rig_ = BuildFirstLightScene(settings);
        // The first-light scene's own button is not part of the game.
        if (auto button = rig_.depthMeshButton) {
            if (auto* canvas = button->GetComponent<engine::RectTransform>()->RootCanvas()) {
                engine::Object::Destroy(engine::RefTo(canvas->GameObject()));
            }
        }
        for (const char* name : {"Depth Mesh", "Main Camera", "Generator", "EventSystem"}) {
            if (auto object = engine::SceneManager::ActiveScene().FindRoot(name)) {
                engine::SceneManager::DontDestroyOnLoad(*object);
            }
        }
        rig_.camera->SetEnabled(false);
        rig_.generator->Load();
    }

    // The menu's cars are the world's, in the world's order and paint.
    static game::ShellSceneOptions ShellOptions() {
        game::ShellSceneOptions options;
        options.cars = {{"Sedan", {0.78f, 0.08f, 0.08f, 1}},
                        {"Van", {0.12f, 0.32f, 0.78f, 1}},
                        {"Coupe", {0.95f, 0.72f, 0.05f, 1}}};
        return options;
    }

    // The driving world under the generator's sky; the paint panel paints the chosen car. The
    // cars stay where they are parked (moving one onto the origin would drop it onto its
    // neighbour), and the rig's own camera gives way to the world's.
    game::GameWorldParts BuildGameWorld(int chosenCar, float uiScale) {
        game::WorldSettings settings;
        settings.uiScale = uiScale;
        world_ = game::BuildWorld(settings);
        parked_.clear();
        game::GameWorldParts parts;
        for (const auto& car : world_->cars) {
            parked_.push_back(car.root->Transform().Position());
            parts.cars.push_back(car.root);
        }
        if (chosenCar >= 0 && chosenCar < int(world_->cars.size())) {
            parts.carMaterial = world_->cars[std::size_t(chosenCar)].paint;
        }
        if (rig_.camera) rig_.camera->SetEnabled(false);
        return parts;
    }

    // The generator screen, built as the app builds it, moved from its own canvas into the panel.
    void BuildSidePanel(engine::GameObject& panel) {
        GeneratorScreenSettings settings;
        settings.generator = rig_.generator;
        settings.skyboxMesh = rig_.depthMesh;
        settings.demoCamera = rig_.demoCamera;
        auto screen = BuildGeneratorScreen(settings);
        auto& canvasObject = screen.canvas->GameObject();
        for (const auto& child : std::vector(canvasObject.Children())) {
            child->Transform().SetParent(&panel.Transform(), false);
        }
        engine::Object::Destroy(engine::RefTo(canvasObject));
    }

    std::string firstScene_;
    FirstLightScene rig_;
    std::optional<game::World> world_;
    std::vector<glm::vec3> parked_;
    engine::EventHandle sceneLoaded_ = 0;
};

}  // namespace

void ApplyShellSettings(const AppSettings& settings) {
    const int cars = 3;  // the world's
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
