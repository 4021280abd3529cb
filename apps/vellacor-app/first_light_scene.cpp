/*
 * Builds a sky, a depth mesh, a camera and a generator in the active scene, and runs a generation
 * at start when a prompt was given. BuildFirstLightScene makes and wires the objects and hands
 * back refs to them; FirstLightApp builds on that, subscribes to the generator's state and starts
 * the load. From then on OnState moves the run along: the first Ready sends the prompt, the next
 * one ends it, and a refused key or an unknown style ends it early. The outcome is kept in flags
 * that the caller polls.
 */
#include "apps/vellacor-app/first_light_scene.hpp"

#include "apps/vellacor-app/camera_script_steps.hpp"

#include "engine/app/frame_composer.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/core/log.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/ui_factory.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "sdk/ui/generator_script_steps.hpp"

namespace vellacor::app {
namespace {
namespace shaders = engine::builtin_shaders;

// A canvas over the sky with the depth-mesh button in the lower-left corner.
engine::Ref<engine::Button> BuildOverlayCanvas(const engine::Ref<engine::MeshRenderer>& renderer) {
    auto eventSystem = engine::GameObject::Create("EventSystem");
    eventSystem->AddComponent<engine::EventSystem>();
    auto canvas = engine::UiFactory::CreateCanvas("Canvas");
    // Only called while this function runs, so it may capture by reference; the click handler
    // below outlives the function and holds refs of its own.
    auto caption = [&] { return std::string(renderer->Enabled() ? "DEPTH MESH: ON" : "DEPTH MESH: OFF"); };
    auto button = engine::UiFactory::CreateButton("DepthMeshButton", canvas->GameObject(), caption(), {200, 56});
    auto rect = button->GetComponent<engine::RectTransform>();
    rect->SetAnchors({0, 0}, {0, 0});
    rect->SetPivot({0, 0});
    rect->SetAnchoredPosition({24, 24});
    engine::Ref<engine::MeshRenderer> shown = renderer;
    engine::Ref<engine::Label> label = button->GameObject().GetComponentInChildren<engine::Label>();
    button->OnClick().Subscribe([shown, label] {
        if (!shown) return;
        shown->SetEnabled(!shown->Enabled());
        if (label) label->SetText(shown->Enabled() ? "DEPTH MESH: ON" : "DEPTH MESH: OFF");
        engine::Log::Info(shown->Enabled() ? "Depth mesh on" : "Depth mesh off");
    });
    return button;
}

// Generation at start: once the catalogue is loaded, the prompt goes out with its style.
class FirstLightApp final : public AppScene {
public:
    explicit FirstLightApp(AppContext& context) : options_(context.options) {
        SceneSettings settings;
        settings.configuration = context.configuration;
        settings.cubemapKernel = context.cubemapKernel;
        settings.cameraYaw = options_.cameraYaw.value_or(0.0f);
        settings.cameraPitch = options_.cameraPitch.value_or(0.0f);
        settings.cameraZoom = options_.cameraZoom;
        settings.autoPan = !options_.headless && options_.screenshot.empty();  // pictures keep their aim
        settings.showDepthMesh = options_.depthMesh;
        settings.meshDensity = DensityNamed(options_.meshDensity);
        settings.depthScale = options_.depthScale;
        scene_ = BuildFirstLightScene(settings);
        wantGeneration_ = !options_.prompt.empty();
        // With no prompt there is nothing to wait for, and Ready() hangs on the starting sky
        // alone.
        finished_ = !wantGeneration_;
        // Subscribed before Load(), since a missing key can be reported while Load() is still
        // running. The handler captures this, so the object must stay where it is.
        scene_.generator->OnStateChanged.Subscribe([this](VellacorSkyboxGenerator::State state) { OnState(state); });
        scene_.generator->Load();
    }

    // Can be true after a failure, because the failures in OnState set finished_ too; a caller has
    // to ask Failed() as well.
    bool Ready() const override { return finished_ && scene_.startingSky->Painted(); }
    bool StartingSkyPainted() const override { return scene_.startingSky->Painted(); }
    bool Failed() const override { return failed_; }
    bool KeyRefused() const override { return keyRefused_; }
    void AddScriptSteps(engine::ScriptRunner& runner) override {
        AddGeneratorScriptSteps(runner, scene_.generator);
        AddCameraScriptSteps(runner, scene_.demoCamera);
    }

private:
    static MeshDensity DensityNamed(const std::string& name) {
        if (name == "Low") return MeshDensity::Low;
        if (name == "High") return MeshDensity::High;
        if (name == "Epic") return MeshDensity::Epic;
        // Any other name, a misspelt one included, counts as Medium.
        return MeshDensity::Medium;
    }

    // The first style of the catalogue with this id (families searched through), or the first
    // enabled single style when no id is given.
    SkyboxStylePtr FindStyle(std::optional<int> id) const {
        return vellacor::FindStyle(scene_.generator->AllModelStyleFamilies(), {.id = id, .enabledOnly = true});
    }

    void OnState(VellacorSkyboxGenerator::State state) {
        using State = VellacorSkyboxGenerator::State;
        auto& generator = *scene_.generator;
        if (state == State::NeedApiKey) {
            engine::Log::Error(NoUsableKeyMessage(generator.LastError()));
            // Ends the run even when no prompt was given. In a headless or screenshot run without
            // a script, main.cpp turns keyRefused_ into exit status 3 instead of 1.
            failed_ = finished_ = keyRefused_ = true;
        } else if (state == State::Ready && wantGeneration_ && !started_) {
            auto style = FindStyle(options_.styleId);
            if (!style) {
                engine::Log::Error(options_.styleId ? "no style with id " + std::to_string(*options_.styleId)
                                                    : std::string("the catalogue has no style"));
                failed_ = finished_ = true;
                return;
            }
            // Set before the generator is touched, so that a further Ready goes to the branch
            // below and does not send the prompt twice.
            started_ = true;
            // The style was looked for in AllModelStyleFamilies(), so the generator is moved to
            // the style's own model before the style is selected; a style that names none leaves
            // the model as it is.
            if (style->Model()) generator.SetModelVersion(*style->Model());
            generator.SetSelectedStyle(style);
            generator.SetPrompt(options_.prompt);
            engine::Log::Info("generating \"" + options_.prompt + "\" in style " + style->Name());
            generator.GenerateSkybox();
        } else if (state == State::Ready && started_ && !finished_) {
            finished_ = true;
            // Ready comes back after a failed generation as well; LastError() tells the two apart.
            failed_ = !generator.LastError().empty();
            if (failed_) engine::Log::Error("generation failed: " + generator.LastError());
            scene_.demoCamera->ResetRotation();
        }
    }

    // A reference: the options must outlive this object.
    const AppOptions& options_;
    FirstLightScene scene_;
    bool wantGeneration_ = false;
    bool started_ = false;
    bool finished_ = true;
    bool failed_ = false;
    bool keyRefused_ = false;
};
}  // namespace

// Does not call Load() itself, which leaves the caller time to subscribe to the generator first.
FirstLightScene BuildFirstLightScene(const SceneSettings& settings) {
    FirstLightScene scene;
    engine::BuildScope build;  // components wake once everything is wired

    auto skyTemplate = engine::MakeObject<engine::Material>(engine::Shader::Find(shaders::kSkyboxCubemap));
    skyTemplate->SetName("Skybox template");
    auto depthTemplate = engine::MakeObject<engine::Material>(engine::Shader::Find(shaders::kDepthMesh));
    depthTemplate->SetName("Depth template");

    // A gradient until the painted starting sky is ready (StartingSky, on the generator's object).
    auto startingSky = StartingSky::MakeGradient();
    // A material of its own made from the template, since the template itself goes to the
    // generator further down. The depth material is made the same way.
    auto sky = engine::MakeObject<engine::Material>(*skyTemplate);
    sky->SetTexture("_Tex", startingSky);
    engine::RenderSettings::SetSkybox(sky);

    auto meshObject = engine::GameObject::Create("Depth Mesh");
    meshObject->AddComponent<engine::MeshFilter>();
    auto renderer = meshObject->AddComponent<engine::MeshRenderer>();
    auto startingDepth = engine::MakeObject<engine::Material>(*depthTemplate);
    startingDepth->SetTexture("_MainTex", startingSky);
    renderer->SetSharedMaterial(startingDepth);
    renderer->SetEnabled(settings.showDepthMesh);
    scene.depthMesh = meshObject->AddComponent<VellacorSkyboxMesh>();
    scene.depthMesh->SetMeshDensity(settings.meshDensity);
    scene.depthMesh->SetDepthScale(settings.depthScale);

    auto cameraObject = engine::GameObject::Create("Main Camera");
    // Angles go in as x, y, z, so pitch comes first: yaw 90 with pitch 10 is (10, 90, 0).
    cameraObject->Transform().SetEulerAngles(glm::vec3(settings.cameraPitch, settings.cameraYaw, 0.0f));
    scene.camera = cameraObject->AddComponent<engine::Camera>();
    scene.camera->SetFieldOfView(60.0f);
    scene.demoCamera = cameraObject->AddComponent<VellaDemoCamera>();
    scene.demoCamera->SetSkyboxSphere(engine::RefTo(meshObject->Transform()));
    scene.demoCamera->SetAutoPan(settings.autoPan);
    // The zoom default is set before the mode in both branches. With the mesh shown the mode is
    // set even without a zoom; with neither, the controller keeps the mode it started with.
    if (settings.showDepthMesh) {
        if (settings.cameraZoom) scene.demoCamera->SetMeshCreatorZoomDefault(*settings.cameraZoom);
        scene.demoCamera->SetMode(VellaDemoCamera::Mode::MeshCreator);
    } else if (settings.cameraZoom) {
        scene.demoCamera->SetZoomDefault(*settings.cameraZoom);
        scene.demoCamera->SetMode(VellaDemoCamera::Mode::SkyboxDefault);
    }

    auto generatorObject = engine::GameObject::Create("Generator");
    scene.generator = generatorObject->AddComponent<VellacorSkyboxGenerator>();
    scene.generator->SetConfigurationAsset(settings.configuration);
    scene.generator->SetSkyboxMesh(scene.depthMesh);
    scene.generator->SetSkyboxMaterialTemplate(skyTemplate);
    scene.generator->SetDepthMaterialTemplate(depthTemplate);
    scene.generator->SetCubemapComputeShader(settings.cubemapKernel);
    scene.startingSky = generatorObject->AddComponent<StartingSky>();
    // These are the two materials on show now, so the painted sky can take the gradient's place in
    // both.
    scene.startingSky->SetMaterials(sky, startingDepth);
    scene.startingSky->SetCubemapKernel(settings.cubemapKernel);

    // Comes after SetEnabled() above, because the caption is read from the renderer: with
    // showDepthMesh set, the button starts as "DEPTH MESH: ON".
    scene.depthMeshButton = BuildOverlayCanvas(renderer);
    return scene;
}

std::unique_ptr<AppScene> BuildFirstLightApp(AppContext& context) { return std::make_unique<FirstLightApp>(context); }

}  // namespace vellacor::app
