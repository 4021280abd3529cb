/*
 * Builds a complete game world that renders without a window and can be stepped, tapped and
 * captured from code. Construction resets the global scene and physics state, attaches a composer
 * to the frame loop, then sets the sky and builds the world. After that, the loop advances frames,
 * the harness turns control names into pointer input, and the composer supplies the pixels for a
 * PNG. Scene and physics are global, so two of these worlds must not be alive at once.
 */
#pragma once
// The driving world on a headless frame composer, as the app shows it: a painted sky (the
// generator's starting sky), the world built under it, the frame loop with the physics step, and
// a UI harness that drives the on-screen controls with injected pointer input. For the frame
// benchmark and the screenshot tool.

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/frame_composer.hpp"
#include "engine/app/frame_loop.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/material.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/texture_2d.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "game/world/world_scene.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "service/panorama_painter.hpp"

namespace worldbench {

inline engine::Ref<engine::Material> PaintedSky(const std::string& prompt) {
    const int width = 2048, height = 1024;
    service::PanoramaPainter painter(service::SceneRecipe::FromText(prompt, "", {}), 1);
    std::vector<std::uint8_t> rgb = painter.PaintRgb8(width);  // top row first
    std::vector<std::uint8_t> bottomFirst(rgb.size());
    std::size_t row = std::size_t(width) * 3;
    // Flips the picture vertically, since the painter starts at the top and the texture takes the
    // bottom row first: y = 0 copies source row 1023. Each row is 2048 * 3 = 6144 bytes.
    for (int y = 0; y < height; ++y)
        std::memcpy(&bottomFirst[std::size_t(y) * row], &rgb[std::size_t(height - 1 - y) * row], row);
    auto panorama = engine::Texture2D::FromPixels(width, height, engine::TextureFormat::RGB24, std::move(bottomFirst));
    auto cube = vellacor::PanoramicToCubemap::Convert(panorama, nullptr, 512);
    // The panorama is only an intermediate; the sky material uses the cubemap made from it.
    engine::Object::Destroy(panorama);
    auto sky = engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kSkyboxCubemap));
    sky->SetTexture("_Tex", cube);
    return sky;
}

class HeadlessWorld {
public:
    HeadlessWorld(int width, int height, const std::string& skyPrompt = "clear sky over green hills") {
        engine::SceneManager::Reset();
        engine::Physics::Reset();
        composer = engine::FrameComposer::Headless(width, height);
        composer->Attach(loop);
        loop.SetPhysicsHook(engine::Physics::SimulateFixedStep);
        engine::RenderSettings::SetSkybox(PaintedSky(skyPrompt));
        game::WorldSettings settings;
        // Scales the controls with the picture height: 720 gives 1.0 and 1080 gives 1.5.
        settings.uiScale = float(height) / 720.0f;
        world = game::BuildWorld(settings);
        // The harness advances time through this object's own loop. The callback holds `this`, so
        // the world has to stay at one address.
        harness = std::make_unique<engine::UiTestHarness>([this](double delta) { loop.RunFrame(delta); });
    }
    // Teardown order matters: the harness goes first because it calls into the loop, then the
    // scene's objects are destroyed and the deferred destroys carried out while the composer still
    // exists.
    ~HeadlessWorld() {
        harness.reset();
        engine::SceneManager::ActiveScene().DestroyAll();
        engine::Object::ProcessDeferredDestroys();
        engine::Physics::Reset();
        composer.reset();
    }

    void Frames(int count) { loop.Step(count, 1.0 / 60.0); }
    void Tap(const std::string& name) { harness->Tap(engine::UiTestHarness::CenterOf(engine::UiTestHarness::Get(name))); }
    // Holds the pointer down on `name` for `frames` frames.
    void Hold(const std::string& name, int frames) {
        harness->MoveTo(engine::UiTestHarness::CenterOf(engine::UiTestHarness::Get(name)));
        harness->Press();
        // Moving to the current position keeps the pointer still and pressed while frames pass.
        for (int i = 0; i < frames; ++i) harness->MoveTo(harness->PointerPosition());
        harness->Release();
    }
    void WritePng(const std::string& path) const {
        auto rgba = composer->ReadPixels();
        auto png = engine::EncodePng(rgba.data(), composer->Width(), composer->Height(), 4);
        engine::fs::WriteAllBytes(path, png);
    }

    // Declared first and so destroyed last, after the composer attached to it and the harness that
    // calls it.
    engine::FrameLoop loop;
    std::unique_ptr<engine::FrameComposer> composer;
    game::World world;
    std::unique_ptr<engine::UiTestHarness> harness;
};

}  // namespace worldbench
