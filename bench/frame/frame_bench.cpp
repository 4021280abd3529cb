// One frame of the first-light scene at 1280 x 720 on a headless context (llvmpipe here): the
// sky, the Medium depth mesh and one canvas of 100 controls (buttons, toggles, sliders, labels),
// composed by the FrameComposer and read back, as a screenshot step does; the same frame without
// the read-back (what a window pays before its swap); and, as the peer in the same run, the
// world pass alone without any canvas.
//
// Before the composer, the same picture took two contexts: the device drew the world into its
// target (read back), then the offscreen UI renderer drew the canvas on its own EGL context (read
// back again): 19.2 ms a frame (median of 3, same machine, load average ~20 on 15 cores).
//
//   bench_frame --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <memory>

#include "bench/generation/bench_panorama.hpp"
#include "engine/app/frame_composer.hpp"
#include "engine/app/frame_loop.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"
#include "engine/gpu/gl_graphics_device.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_factory.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"

namespace {
namespace shaders = engine::builtin_shaders;

// CPU time of the whole process (the rasteriser's threads included): the work a frame costs,
// less moved by other load on the machine than the wall clock.
double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) * 1e-6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void Build100(engine::Canvas& canvas) {
    for (int k = 0; k < 100; ++k) {
        engine::Ref<engine::Component> control;
        std::string name = "Control " + std::to_string(k);
        auto& parent = canvas.GameObject();
        switch (k % 4) {
            case 0: control = engine::UiFactory::CreateButton(name, parent, "GENERATE", {120, 40}); break;
            case 1: control = engine::UiFactory::CreateToggle(name, parent, "Enhance", {120, 40}); break;
            case 2: control = engine::UiFactory::CreateSlider(name, parent, {120, 40}); break;
            case 3: control = engine::UiFactory::CreateLabel(name, parent, "<b>Style</b> <color=#6991FF>dawn</color>", {120, 40}); break;
        }
        auto rect = control->GetComponent<engine::RectTransform>();
        rect->SetAnchors({0, 1}, {0, 1});
        rect->SetAnchoredPosition({70.0f + float(k % 10) * 126.0f, -40.0f - float(k / 10) * 70.0f});
    }
}

struct Scene {
    engine::FrameLoop loop;
    std::unique_ptr<engine::FrameComposer> composer;
    engine::Ref<engine::GameObject> camera;
    engine::Ref<engine::Canvas> canvas;

    explicit Scene(bool withCanvas) {
        composer = engine::FrameComposer::Headless(1280, 720);
        composer->Attach(loop);
        auto panorama = engine::Texture2D::FromPixels(vellacor::bench::kPanoramaWidth, vellacor::bench::kPanoramaHeight,
                                                      engine::TextureFormat::RGBA32, vellacor::bench::MakeBenchPanorama());
        auto cube = vellacor::PanoramicToCubemap::Convert(panorama, nullptr, 512);
        engine::Object::Destroy(panorama);
        auto sky = engine::MakeObject<engine::Material>(engine::Shader::Find(shaders::kSkyboxCubemap));
        sky->SetTexture("_Tex", cube);
        engine::RenderSettings::SetSkybox(sky);
        auto material = engine::MakeObject<engine::Material>(engine::Shader::Find(shaders::kDepthMesh));
        material->SetTexture("_MainTex", cube);
        auto meshObject = engine::GameObject::Create("Depth Mesh");
        meshObject->AddComponent<engine::MeshFilter>()->SetSharedMesh(vellacor::TetrahedronMesh::GenerateMesh(128));
        meshObject->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
        camera = engine::GameObject::Create("Camera");
        camera->AddComponent<engine::Camera>();
        if (withCanvas) {
            canvas = engine::UiFactory::CreateCanvas("Canvas");
            Build100(*canvas);
        }
        loop.Step(2);  // uploads, first layout
    }
    ~Scene() {
        engine::SceneManager::ActiveScene().DestroyAll();
        engine::Object::ProcessDeferredDestroys();
        engine::RenderSettings::SetSkybox(nullptr);
    }

    void Frame(float yaw) {
        camera->Transform().SetEulerAngles({5, yaw, 0});
        loop.Step(1);
    }
};

void BM_FirstLightFrameAndReadBack(benchmark::State& state) {
    Scene scene(true);
    float yaw = 0;
    double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        scene.Frame(yaw += 1.0f);
        auto pixels = scene.composer->ReadPixels();
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["process_cpu_ms"] = (ProcessCpuSeconds() - cpuStart) * 1e3 / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstLightFrameAndReadBack)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

void BM_FirstLightFrame(benchmark::State& state) {
    Scene scene(true);
    float yaw = 0;
    double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        scene.Frame(yaw += 1.0f);
        glFinish();
    }
    state.counters["process_cpu_ms"] = (ProcessCpuSeconds() - cpuStart) * 1e3 / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_FirstLightFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

// The peer: the same world without the canvas.
void BM_WorldOnlyFrame(benchmark::State& state) {
    Scene scene(false);
    float yaw = 0;
    double cpuStart = ProcessCpuSeconds();
    for (auto _ : state) {
        scene.Frame(yaw += 1.0f);
        glFinish();
    }
    state.counters["process_cpu_ms"] = (ProcessCpuSeconds() - cpuStart) * 1e3 / double(state.iterations());
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorldOnlyFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
