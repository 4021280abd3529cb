#pragma once
// The main loop of a test that plays scenes: a clean scene and clock, and a playing frame loop
// (which records its own io_context as the main thread's) for each test. Header-only: a folder
// that uses it links engine_app.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

#include "engine/app/frame_loop.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "tests/support/main_loop.hpp"

namespace support {

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::SceneManager::Reset();
        engine::Time::Reset();
        loop = std::make_unique<engine::FrameLoop>();
    }
    // The loop goes first (the scene and its connections), then the scene is cleared.
    void TearDown() override {
        loop.reset();
        engine::SceneManager::Reset();
        engine::Time::Reset();
    }

    // Runs frames until `done()` holds or `timeout` passes; returns done().
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kAwaitTimeout) {
        return loop->RunUntil(done, timeout);
    }
    // Runs frames until `task` completes and returns its value (rethrowing its error).
    template <class T>
    T Await(const engine::Task<T>& task, std::chrono::milliseconds timeout = kAwaitTimeout) {
        return support::Await(*loop, task, timeout);
    }

    std::unique_ptr<engine::FrameLoop> loop;
};

}  // namespace support
