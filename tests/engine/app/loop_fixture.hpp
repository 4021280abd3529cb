#pragma once
// A playing frame loop on a clean scene and clock for each test.

#include <memory>

#include "engine/app/frame_loop.hpp"
#include "tests/engine/core/probe.hpp"

namespace probe {

class LoopTest : public SceneTest {
protected:
    void SetUp() override {
        SceneTest::SetUp();
        loop = std::make_unique<engine::FrameLoop>();
    }
    void TearDown() override {
        loop.reset();
        SceneTest::TearDown();
    }
    std::unique_ptr<engine::FrameLoop> loop;
};

}  // namespace probe
