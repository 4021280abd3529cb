// Before: world through the device, UI through the offscreen renderer's own context.
#include <epoxy/gl.h>

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/generation/bench_panorama.hpp"
#include "engine/app/egl_headless_context.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/player_loop.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"
#include "engine/gpu/gl_graphics_device.hpp"
#include "engine/gpu/gl_render_target.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_draw_builder.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_offscreen_renderer.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"

namespace {
namespace shaders = engine::builtin_shaders;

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

void BM_FirstLightFrameBefore(benchmark::State& state) {
    auto context = engine::EglHeadlessContext::Create();
    auto device = engine::GlGraphicsDevice::Install();
    auto panorama = engine::Texture2D::FromPixels(vellacor::bench::kPanoramaWidth, vellacor::bench::kPanoramaHeight,
                                                  engine::TextureFormat::RGBA32, vellacor::bench::MakeBenchPanorama());
    auto cube = vellacor::PanoramicToCubemap::Convert(panorama, nullptr, 512);
    auto sky = engine::MakeObject<engine::Material>(engine::Shader::Find(shaders::kSkyboxCubemap));
    sky->SetTexture("_Tex", cube);
    engine::RenderSettings::SetSkybox(sky);
    auto material = engine::MakeObject<engine::Material>(engine::Shader::Find(shaders::kDepthMesh));
    material->SetTexture("_MainTex", cube);
    auto meshObject = engine::GameObject::Create("Depth Mesh");
    meshObject->AddComponent<engine::MeshFilter>()->SetSharedMesh(vellacor::TetrahedronMesh::GenerateMesh(128));
    meshObject->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(material);
    auto cameraObject = engine::GameObject::Create("Camera");
    auto camera = cameraObject->AddComponent<engine::Camera>();
    engine::Screen::SetSize(1280, 720);
    auto canvas = engine::UiFactory::CreateCanvas("Canvas");
    Build100(*canvas);
    auto targetOwner = std::make_unique<engine::GlRenderTarget>(1280, 720);
    auto& target = *targetOwner;
    auto uiOwner = std::make_unique<engine::UiOffscreenRenderer>(1280, 720);
    auto& ui = *uiOwner;
    engine::UiDrawBuilder builder;
    float yaw = 0;
    for (auto _ : state) {
        cameraObject->Transform().SetEulerAngles({5, yaw += 1.0f, 0});
        context->MakeCurrent();
        device->Render(*camera, target);
        auto world = target.ReadPixels();
        engine::PlayerLoop::RunLateUpdate();
        builder.Build();
        auto pixels = ui.Render(builder, {0, 0, 0, 0});
        benchmark::DoNotOptimize(world.data());
        benchmark::DoNotOptimize(pixels.data());
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    uiOwner.reset();
    context->MakeCurrent();
    targetOwner.reset();
    engine::SceneManager::Reset();
    engine::RenderSettings::SetSkybox(nullptr);
    engine::GlGraphicsDevice::Uninstall();
}
BENCHMARK(BM_FirstLightFrameBefore)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

BENCHMARK_MAIN();
