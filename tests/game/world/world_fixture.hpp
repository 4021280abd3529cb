#pragma once
// A clean scene, clock, input, physics and sound for each world test, driven frame by frame
// through the real frame loop (so routines, fixed steps with the physics step, and deferred
// destruction run as in the app), with a 1280 x 720 screen.

#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/app/frame_loop.hpp"
#include "tests/support/frame_loop_test.hpp"
#include "engine/audio/audio_listener.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/physics.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_factory.hpp"

namespace worldtest {

class WorldTest : public support::FrameLoopTest {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    void SetUp() override {
        engine::Input::Reset();
        engine::Physics::Reset();
        engine::AudioListener::Reset();
        engine::Input::SetScreen(1280, 720, 0);
        engine::Screen::SetSize(1280, 720);
        support::FrameLoopTest::SetUp();
        loop->SetInputHook([] { engine::Input::BeginFrame(engine::Time::UnscaledDeltaTime()); });
        loop->SetPhysicsHook(engine::Physics::SimulateFixedStep);
    }
    void TearDown() override {
        support::FrameLoopTest::TearDown();
        engine::Physics::Reset();
        engine::AudioListener::Reset();
        engine::Input::Reset();
        engine::Screen::Reset();
    }

    void Frames(int count = 1, double delta = kFrame) { loop->Step(count, delta); }
    // Runs whole frames of kFrame until `seconds` of game time have passed.
    void Seconds(double seconds) { Frames(static_cast<int>(std::lround(seconds / kFrame))); }

    static engine::Ref<engine::GameObject> Lamp(const std::string& name) {
        auto lamp = engine::GameObject::Create(name);
        lamp->SetActive(false);
        return lamp;
    }
    engine::Ref<engine::Button> MakeButton(const std::string& name) {
        if (!canvas) canvas = engine::UiFactory::CreateCanvas("Canvas");
        return engine::UiFactory::CreateButton(name, canvas->GameObject(), name);
    }

    engine::Ref<engine::Canvas> canvas;
};

}  // namespace worldtest
