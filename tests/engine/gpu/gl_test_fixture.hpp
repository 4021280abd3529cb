#pragma once
// A headless OpenGL context with the GL device installed for each test; the test is skipped,
// saying why, on a machine where no OpenGL 4.3 context can be made.

#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "engine/app/egl_headless_context.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/gpu/gl_graphics_device.hpp"
#include "engine/render/quality_settings.hpp"
#include "engine/render/render_settings.hpp"

namespace gltest {

class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        try {
            context = engine::EglHeadlessContext::Create();
        } catch (const std::exception& error) {
            GTEST_SKIP() << "no OpenGL 4.3 context on this machine (" << error.what() << ")";
        }
        device = engine::GlGraphicsDevice::Install();
        if (!device->SupportsComputeShaders()) GTEST_SKIP() << "the OpenGL context has no compute shaders";
    }
    void TearDown() override {
        engine::SceneManager::Reset();
        engine::RenderSettings::SetSkybox(nullptr);
        engine::QualitySettings::SetActiveColorSpace(engine::ColorSpace::Gamma);
        if (device) engine::GlGraphicsDevice::Uninstall();
        device.reset();
        context.reset();
    }

    std::unique_ptr<engine::EglHeadlessContext> context;
    std::shared_ptr<engine::GlGraphicsDevice> device;
};

}  // namespace gltest
