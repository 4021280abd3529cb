/*
 * Puts the generator screen over the world made by BuildFirstLightScene and, when a prompt was
 * given, plays one generation through that screen. The constructor builds the world, subscribes to
 * the generator, hides the first-light button and then builds the screen, in that order. On the
 * first Ready, OnState picks the style, fills in the prompt and presses the button; on the next it
 * notes the result.
 */
#include "apps/vellacor-app/generator_screen_scene.hpp"

#include "apps/vellacor-app/camera_script_steps.hpp"
#include "apps/vellacor-app/first_light_scene.hpp"
#include "engine/core/log.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/canvas.hpp"
#include "sdk/ui/generator_screen_builder.hpp"
#include "sdk/ui/generator_script_steps.hpp"

namespace vellacor::app {
namespace {

using State = VellacorSkyboxGenerator::State;

class GeneratorScreenApp final : public AppScene {
public:
    explicit GeneratorScreenApp(AppContext& context) : options_(context.options) {
        // A headless picture takes the density it is asked for (the window reports its own).
        if (options_.headless && options_.dpi) engine::Input::SetScreen(options_.width, options_.height, *options_.dpi);

        SceneSettings settings;
        settings.configuration = context.configuration;
        settings.cubemapKernel = context.cubemapKernel;
        settings.cameraYaw = options_.cameraYaw.value_or(0.0f);
        settings.cameraPitch = options_.cameraPitch.value_or(0.0f);
        settings.cameraZoom = options_.cameraZoom;
        // Scripts switch the panning off too, so that their pictures keep the aim they set.
        settings.autoPan = !options_.headless && options_.screenshot.empty() && options_.script.empty();
        settings.showDepthMesh = options_.depthMesh;
        settings.depthScale = options_.depthScale;
        world_ = BuildFirstLightScene(settings);
        // Before the screen is built: building it loads the catalogue, and a missing key is told
        // at once, before the load returns.
        wantGeneration_ = !options_.prompt.empty();
        world_.generator->OnStateChanged.Subscribe([this](State state) { OnState(state); });
        // The screen has a button of its own for the mesh; the first-light one goes.
        if (world_.depthMeshButton) {
            if (auto* canvas = world_.depthMeshButton->GetComponent<engine::RectTransform>()->RootCanvas()) {
                // Turns off the whole canvas, not just the button. The EventSystem is an object of
                // its own beside it and is not switched off with it.
                canvas->GameObject().SetActive(false);
            }
        }

        GeneratorScreenSettings screenSettings;
        screenSettings.generator = world_.generator;
        screenSettings.skyboxMesh = world_.depthMesh;
        screenSettings.demoCamera = world_.demoCamera;
        screenSettings.depthScaleMin = 1;
        screenSettings.depthScaleMax = 12;
        screen_ = BuildGeneratorScreen(screenSettings);

    }

    bool Ready() const override { return (!wantGeneration_ || finished_) && StartingSkyPainted(); }
    bool StartingSkyPainted() const override { return world_.startingSky->Painted(); }
    bool Failed() const override { return failed_; }
    bool KeyRefused() const override { return keyRefused_; }

    void AddScriptSteps(engine::ScriptRunner& runner) override {
        AddGeneratorScriptSteps(runner, world_.generator);
        AddCameraScriptSteps(runner, world_.demoCamera);
    }

private:
    SkyboxStylePtr FindStyle() const {
        return vellacor::FindStyle(world_.generator->StyleFamilies(), {.id = options_.styleId, .enabledOnly = true});
    }

    void OnState(State state) {
        auto& generator = *world_.generator;
        // Without a prompt the states are ignored here: a missing key is then no failure, and
        // started_ and finished_ stay false.
        if (!wantGeneration_) return;
        if (state == State::NeedApiKey && !finished_) {
            // Can run while BuildGeneratorScreen() is still at work, so this branch must not use
            // screen_.
            engine::Log::Error(NoUsableKeyMessage(generator.LastError()));
            failed_ = finished_ = keyRefused_ = true;
        } else if (state == State::Ready && !started_) {
            if (options_.styleId) {
                // The style may belong to the other model.
                for (SkyboxModel model : {SkyboxModel::Model3, SkyboxModel::Model2}) {
                    // FindStyle() searches the generator's StyleFamilies(), so the model is
                    // switched before each look. An id that neither model has leaves the generator
                    // on Model2, and the check below ends the run.
                    generator.SetModelVersion(model);
                    if (FindStyle()) break;
                }
            }
            auto style = FindStyle();
            if (!style) {
                engine::Log::Error(options_.styleId ? "no style with id " + std::to_string(*options_.styleId)
                                                    : std::string("the catalogue has no style"));
                failed_ = finished_ = true;
                return;
            }
            // From here on a Ready means the generation is over, not that the catalogue is in.
            started_ = true;
            generator.SetSelectedStyle(style);
            generator.SetPrompt(options_.prompt);
            engine::Log::Info("generating \"" + options_.prompt + "\" in style " + style->Name());
            // Goes through the screen's own button handler, so the style and the prompt must be
            // set first.
            screen_.manager->OnGenerateButtonClicked();
        } else if (state == State::Ready && started_ && !finished_) {
            finished_ = true;
            failed_ = !generator.LastError().empty();
            if (failed_) engine::Log::Error("generation failed: " + generator.LastError());
        }
    }

    // Held by reference, so the options must outlive the scene.
    const AppOptions& options_;
    FirstLightScene world_;
    GeneratorScreen screen_;
    bool wantGeneration_ = false;
    bool started_ = false;
    bool finished_ = false;
    bool failed_ = false;
    bool keyRefused_ = false;
};

}  // namespace

std::unique_ptr<AppScene> BuildGeneratorScreenApp(AppContext& context) {
    return std::make_unique<GeneratorScreenApp>(context);
}

}  // namespace vellacor::app
