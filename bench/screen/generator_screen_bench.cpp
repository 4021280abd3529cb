// The whole generator screen over the sky at 1280 x 720 on a headless context (llvmpipe here),
// composed by the FrameComposer as the app's window is: the sky, the depth mesh object, and the
// screen's canvas with its title bar, sheet and (hidden) popups.
//
//   BM_ScreenWhileTyping      a character typed into the prompt every frame: the generator's
//                             property refresh, both counters, the growing prompt box, the layout
//   BM_ScreenWhileGenerating  a generation running on the reference service in the process: the
//                             progress polls, the progress bar every frame, the locked panel
//   BM_ScreenIdle             nothing happens
//   BM_SkyOnly                the peer in the same run: the same world pass without the screen
//
// Goal: 60 frames a second (16.7 ms) while typing and while generating.
//
//   bench_screen --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/generation/bench_panorama.hpp"
#include "engine/app/frame_composer.hpp"
#include "engine/app/frame_loop.hpp"
#include "engine/core/application.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "sdk/ui/generator_screen_builder.hpp"
#include "service/skybox_service.hpp"

namespace {
namespace shaders = engine::builtin_shaders;
using Generator = vellacor::VellacorSkyboxGenerator;

struct Scene {
    std::unique_ptr<service::SkyboxService> service;
    engine::FrameLoop loop;
    std::unique_ptr<engine::FrameComposer> composer;
    engine::Ref<engine::GameObject> camera;
    engine::Ref<Generator> generator;
    std::unique_ptr<engine::UiTestHarness> harness;

    // `withScreen` off: the world alone. `stageSeconds`: how long a job stays in each state.
    Scene(bool withScreen, double stageSeconds) {
        composer = engine::FrameComposer::Headless(1280, 720);
        composer->Attach(loop);
        auto panorama = engine::Texture2D::FromPixels(vellacor::bench::kPanoramaWidth, vellacor::bench::kPanoramaHeight,
                                                      engine::TextureFormat::RGBA32, vellacor::bench::MakeBenchPanorama());
        auto cube = vellacor::PanoramicToCubemap::Convert(panorama, nullptr, 512);
        engine::Object::Destroy(panorama);
        auto skyTemplate = engine::MakeObject<engine::Material>(engine::Shader::Find(shaders::kSkyboxCubemap));
        auto depthTemplate = engine::MakeObject<engine::Material>(engine::Shader::Find(shaders::kDepthMesh));
        auto sky = engine::MakeObject<engine::Material>(*skyTemplate);
        sky->SetTexture("_Tex", cube);
        engine::RenderSettings::SetSkybox(sky);

        engine::Ref<vellacor::VellacorSkyboxMesh> mesh;
        engine::Ref<vellacor::VellaDemoCamera> demo;
        {
            engine::BuildScope build;
            auto meshObject = engine::GameObject::Create("Depth Mesh");
            meshObject->AddComponent<engine::MeshFilter>();
            meshObject->AddComponent<engine::MeshRenderer>()->SetEnabled(false);
            mesh = meshObject->AddComponent<vellacor::VellacorSkyboxMesh>();
            camera = engine::GameObject::Create("Camera");
            camera->AddComponent<engine::Camera>();
            demo = camera->AddComponent<vellacor::VellaDemoCamera>();
            demo->SetSkyboxSphere(engine::RefTo(meshObject->Transform()));
            demo->SetAutoPan(false);
        }
        if (!withScreen) {
            loop.Step(2);
            return;
        }
        service::ServiceOptions options;
        options.stageSeconds = stageSeconds;
        options.imageWidth = 512;
        options.rateLimit = 1000000;
        service = std::make_unique<service::SkyboxService>(options);
        service->Start();
        {
            engine::BuildScope build;
            generator = engine::GameObject::Create("Generator")->AddComponent<Generator>();
            generator->SetConfigurationAsset(vellacor::VellacorConfiguration(service->ApiKeys().front(), service->BaseUrl()));
            generator->SetSkyboxMesh(mesh);
            generator->SetSkyboxMaterialTemplate(skyTemplate);
            generator->SetDepthMaterialTemplate(depthTemplate);
            generator->SetCubemapFaceSize(256);
        }
        vellacor::GeneratorScreenSettings settings;
        settings.generator = generator;
        settings.skyboxMesh = mesh;
        settings.demoCamera = demo;
        vellacor::BuildGeneratorScreen(settings);
        harness = std::make_unique<engine::UiTestHarness>([this](double delta) { loop.RunFrame(delta); });
        loop.RunUntil([&] { return generator->CurrentState() == Generator::State::Ready; }, std::chrono::seconds(30));
        loop.Step(5);
    }
    ~Scene() {
        harness.reset();
        engine::SceneManager::ActiveScene().DestroyAll();
        engine::Object::ProcessDeferredDestroys();
        engine::RenderSettings::SetSkybox(nullptr);
        Generator::SetVellacorClient(nullptr);
        Generator::SetConfiguration(std::nullopt);
    }

    void Turn(float yaw) { camera->Transform().SetEulerAngles({5, yaw, 0}); }
    void Frame(float yaw) {
        Turn(yaw);
        loop.Step(1);
        glFinish();
    }
    void Pick(int styleId) {
        for (const auto& entry : generator->StyleFamilies())
            if (entry && entry->Id() == styleId) generator->SetSelectedStyle(entry);
    }
};

void Report(benchmark::State& state) {
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_ScreenWhileTyping(benchmark::State& state) {
    Scene scene(true, 1);
    scene.Pick(123);  // Anime Sky: the counters count against 400
    scene.harness->Click("PromptInput");
    const char* words = "sunset over the ocean with mountains and a small island ";
    std::size_t next = 0;
    float yaw = 0;
    int typed = 0;
    for (auto _ : state) {
        if (++typed > 300) {  // past the limit: start again, outside the timing
            state.PauseTiming();
            scene.generator->SetPrompt("");
            scene.loop.Step(2);
            typed = 0;
            state.ResumeTiming();
        }
        scene.Turn(yaw += 1.0f);
        scene.harness->Type(std::string(1, words[next++ % 56]));  // one frame
        glFinish();
    }
    Report(state);
}
BENCHMARK(BM_ScreenWhileTyping)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_ScreenWhileGenerating(benchmark::State& state) {
    Scene scene(true, 30);  // each state lasts 30 s: the whole run is one generation
    scene.Pick(123);
    scene.generator->SetPrompt("snowy mountain night with a lake");
    scene.harness->Click("GenerateButton");
    if (scene.generator->CurrentState() != Generator::State::Generating) {
        state.SkipWithError("the generation did not start");
        return;
    }
    float yaw = 0;
    for (auto _ : state) scene.Frame(yaw += 1.0f);
    if (scene.generator->CurrentState() != Generator::State::Generating) state.SkipWithError("the generation ended");
    Report(state);
}
BENCHMARK(BM_ScreenWhileGenerating)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_ScreenIdle(benchmark::State& state) {
    Scene scene(true, 1);
    float yaw = 0;
    for (auto _ : state) scene.Frame(yaw += 1.0f);
    Report(state);
}
BENCHMARK(BM_ScreenIdle)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The peer: the same world pass without the screen.
void BM_SkyOnly(benchmark::State& state) {
    Scene scene(false, 0);
    float yaw = 0;
    for (auto _ : state) scene.Frame(yaw += 1.0f);
    Report(state);
}
BENCHMARK(BM_SkyOnly)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
