#pragma once
// A frame loop with a driven clock, the log captured, resources and scenes reset around each
// test, and a harness that clicks through the UI.

#include <gtest/gtest.h>

#include <memory>

#include "engine/ads/mobile_ads.hpp"
#include "engine/app/frame_loop.hpp"
#include "engine/audio/audio_listener.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/resources.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "game/shell/shell_scenes.hpp"
#include "game/shell/shell_sprites.hpp"

namespace shell_test {

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::Screen::SetSize(1280, 720);
        engine::AudioListener::Reset();
        game::ShellSprites::Register();
        game::ShellScenes::Session() = {};
        engine::Application::SetUrlOpener([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override {
        harness.reset();
        engine::SceneManager::DestroyAllScenes();
        engine::Object::ProcessDeferredDestroys();
        engine::Application::SetUrlOpener(nullptr);
        engine::AudioListener::Reset();
        engine::MobileAds::Reset();
        engine::Resources::Reset();
        engine::Screen::Reset();
    }

    engine::UiTestHarness& Ui() {
        if (!harness) harness = std::make_unique<engine::UiTestHarness>([this](double dt) { loop.RunFrame(dt); });
        return *harness;
    }
    // Frames of `dt` until `seconds` of game time have passed.
    void Advance(double seconds, double dt = 0.25) {
        for (double t = 0; t < seconds - 1e-9; t += dt) loop.RunFrame(dt);
    }

    engine::FrameLoop loop;
    engine::LogCapture log;
    std::vector<std::string> opened;
    std::unique_ptr<engine::UiTestHarness> harness;
};

}  // namespace shell_test
