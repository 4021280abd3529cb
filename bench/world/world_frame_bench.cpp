// Frames of the whole driving world at 1280 x 720 on the headless composer (llvmpipe here): the
// sky, the ground, obstacles, four cars, the walker, the sun, the head lamps' spot lights and the
// on-screen controls, with the frame loop's whole frame (input, components, physics, routines,
// drawing) and glFinish, so the figure is the time a frame really takes. The peer in the same
// run is a frame of the same composer with the sky and one canvas only. Goal: at least 60 frames
// a second (16.7 ms).
//
//   bench_world_frame --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/world/headless_world.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/ui/ui_factory.hpp"

namespace {

void BM_WorldFrameWalking1280x720(benchmark::State& state) {
    worldbench::HeadlessWorld scene(1280, 720);
    scene.world.controls.joystick->SetInput({0.2f, 1.0f});
    scene.Frames(30);
    for (auto _ : state) {
        scene.loop.RunFrame(1.0 / 60.0);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorldFrameWalking1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

void BM_WorldFrameDriving1280x720(benchmark::State& state) {
    worldbench::HeadlessWorld scene(1280, 720);
    scene.Frames(10);
    const game::BuiltCar& van = scene.world.cars[1];
    scene.world.player->Transform().SetPosition(van.root->Transform().Position() + glm::vec3(0, 0.05f, -3.5f));
    scene.Frames(2);
    scene.Tap("DriveButton");
    scene.Tap("StartButton");
    scene.Tap("Dbutton");
    scene.Tap("LightOffButton");
    scene.Tap("LightOffButton");
    scene.world.cars[1].controller->OnGasPressed(true);
    scene.Frames(30);
    for (auto _ : state) {
        scene.loop.RunFrame(1.0 / 60.0);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WorldFrameDriving1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// The peer: the same composer and sky, a camera and one canvas with a button, nothing else.
void BM_SkyOnlyFrame1280x720(benchmark::State& state) {
    engine::SceneManager::Reset();
    engine::FrameLoop loop;
    auto composer = engine::FrameComposer::Headless(1280, 720);
    composer->Attach(loop);
    engine::RenderSettings::SetSkybox(worldbench::PaintedSky("clear sky over green hills"));
    auto camera = engine::GameObject::Create("Camera");
    camera->AddComponent<engine::Camera>();
    auto canvas = engine::UiFactory::CreateCanvas("Canvas");
    engine::UiFactory::CreateButton("Button", canvas->GameObject(), "BUTTON");
    loop.Step(10);
    for (auto _ : state) {
        loop.RunFrame(1.0 / 60.0);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    engine::SceneManager::ActiveScene().DestroyAll();
    engine::Object::ProcessDeferredDestroys();
    composer.reset();
}
BENCHMARK(BM_SkyOnlyFrame1280x720)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();
