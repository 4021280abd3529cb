#pragma once
// A clean scene, clock and a 400 x 800 screen for each UI test, with one canvas at scale 1.

#include <gtest/gtest.h>

#include "engine/core/object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/screen_keyboard.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_test_harness.hpp"

namespace uitest {

class UiTest : public ::testing::Test {
public:
    void SetUp() override {
        engine::SceneManager::Reset();
        engine::Time::Reset();
        engine::Screen::SetSize(400, 800);
        canvas = engine::UiFactory::CreateCanvas("Canvas");
    }
    void TearDown() override {
        harness.reset();
        engine::SceneManager::Reset();
        engine::Screen::Reset();
        engine::ScreenKeyboard::Close();
    }
    engine::UiTestHarness& Harness() {
        if (!harness) harness = std::make_unique<engine::UiTestHarness>();
        return *harness;
    }
    engine::GameObject& Root() { return canvas->GameObject(); }

    // Places `rect` with its lower-left corner at (x, y) in canvas units, `w` by `h`.
    static void Place(engine::RectTransform& rect, float x, float y, float w, float h) {
        rect.SetAnchors({0, 0}, {0, 0});
        rect.SetPivot({0, 0});
        rect.SetAnchoredPosition({x, y});
        rect.SetSizeDelta({w, h});
    }
    static engine::RectTransform& RectOf(engine::Component& component) {
        return *component.GetComponent<engine::RectTransform>();
    }

    engine::Ref<engine::Canvas> canvas;
    std::unique_ptr<engine::UiTestHarness> harness;
};

}  // namespace uitest
