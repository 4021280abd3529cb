#include <functional>

#include <gtest/gtest.h>

#include "engine/core/game_object.hpp"
#include "engine/render/light.hpp"
#include "engine/render/render_texture.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_overlay.hpp"
#include "engine/ui/ui_painter.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "tests/engine/app/composer_fixture.hpp"

using engine::Color;
using engine::GameObject;

namespace {

class FrameComposerTest : public composertest::ComposerTest {};

// Paints a rectangle over everything.
class BoxOverlay : public engine::UiOverlay {
public:
    engine::Rect box;
    Color color = Color::White();
    void DrawOverlay(engine::UiPainter& painter, const engine::Rect&) override { painter.FillRect(box, color, 0); }
};

TEST_F(FrameComposerTest, CamerasDrawInDepthOrderEachIntoItsViewport) {
    auto red = SolidCamera("red", {1, 0, 0, 1}, 0);
    auto green = SolidCamera("green", {0, 1, 0, 1}, 1);
    green->SetRect({0.5f, 0, 0.5f, 1});  // the right half
    loop->Step(1);
    EXPECT_EQ(composer->LastFrame().cameras, 2);
    EXPECT_GT(At(20, 45).r, 250);
    EXPECT_GT(At(140, 45).g, 250);
    EXPECT_LT(At(140, 45).r, 5);

    // Drawn first now, the green half is covered by the full-screen red camera.
    green->SetDepth(-1);
    loop->Step(1);
    EXPECT_GT(At(140, 45).r, 250);

    // A camera that clears only depth draws its meshes over the cameras before it, in its own
    // viewport (the top-left quarter).
    auto overlay = GameObject::Create("overlay camera")->AddComponent<engine::Camera>();
    overlay->SetClearFlags(engine::CameraClearFlags::Depth);
    overlay->SetDepth(5);
    overlay->SetRect({0, 0.5f, 0.5f, 0.5f});
    Quad("blue quad", MaterialOf(engine::builtin_shaders::kUnlit, {0, 0, 1, 1}));
    loop->Step(1);
    EXPECT_EQ(composer->LastFrame().cameras, 3);
    // The quad fills the middle of each viewport it is seen in: blue in the top-left quarter,
    // and red around and below it where the red camera sees nothing but its clear colour.
    auto centreOfQuarter = At(40, 22);
    EXPECT_GT(centreOfQuarter.b, 250);
    EXPECT_LT(centreOfQuarter.r, 5);
    EXPECT_GT(At(2, 2).r, 250);  // the quarter's corner: the quad does not reach it
    // The red camera also sees the quad now (it draws every renderer).
    EXPECT_GT(At(80, 60).b, 250);
    EXPECT_GT(At(150, 80).r, 250);

    overlay->SetEnabled(false);
    red->SetEnabled(false);
    green->SetEnabled(false);
    composer->SetClearColor({0, 0, 0, 1});
    loop->Step(1);
    EXPECT_EQ(composer->LastFrame().cameras, 0);
    EXPECT_EQ(At(80, 45).Sum(), 0);
}

TEST_F(FrameComposerTest, CanvasesDrawOverTheWorldInSortOrderAndOverlaysOverThem) {
    SolidCamera("red", {1, 0, 0, 1}, 0);
    auto low = engine::UiFactory::CreateCanvas("Low", 1.0f, 0);
    auto high = engine::UiFactory::CreateCanvas("High", 1.0f, 5);
    auto place = [](engine::Component& c, float x, float y, float w, float h) {
        auto rect = c.GetComponent<engine::RectTransform>();
        rect->SetAnchors({0, 0}, {0, 0});
        rect->SetPivot({0, 0});
        rect->SetAnchoredPosition({x, y});
        rect->SetSizeDelta({w, h});
    };
    auto blue = engine::UiFactory::CreatePanel("Blue", low->GameObject(), {0, 0}, {0, 0, 1, 1});
    place(*blue, 10, 10, 60, 60);  // y up from the bottom
    auto yellow = engine::UiFactory::CreatePanel("Yellow", high->GameObject(), {0, 0}, {1, 1, 0, 1});
    place(*yellow, 40, 10, 60, 60);
    auto box = GameObject::Create("Box")->AddComponent<BoxOverlay>();
    box->box = {45, 15, 10, 10};
    loop->Step(2);
    EXPECT_EQ(composer->LastFrame().canvases, 2);
    EXPECT_EQ(composer->LastFrame().overlays, 1);
    auto rgb = [](const Rgb& c) { return std::vector<int>{c.r, c.g, c.b}; };
    EXPECT_EQ(rgb(At(20, 50)), (std::vector<int>{0, 0, 255}));    // the low canvas over the world
    EXPECT_EQ(rgb(At(60, 40)), (std::vector<int>{255, 255, 0}));  // the higher one over the low one
    EXPECT_EQ(rgb(At(50, 70)), (std::vector<int>{255, 255, 255}));  // the overlay over both
    EXPECT_EQ(rgb(At(130, 40)), (std::vector<int>{255, 0, 0}));   // the world where no UI is

    low->SetSortOrder(10);
    box->SetEnabled(false);
    loop->Step(1);
    EXPECT_EQ(rgb(At(60, 40)), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(rgb(At(50, 70)), (std::vector<int>{0, 0, 255}));
    EXPECT_EQ(composer->LastFrame().overlays, 0);
}

TEST_F(FrameComposerTest, ALightTurningOnAndOffChangesTheLitPixelsWhereItShines) {
    SolidCamera("camera", {0, 0, 0, 1}, 0);
    auto material = MaterialOf(engine::builtin_shaders::kLit, Color::White());
    material->SetFloat("_Glossiness", 0.0f);
    Quad("wall", material);
    // Screen columns of the wall's points at x = -1.2 (left) and x = +1.2 (right).
    const int left = 49, right = 111, row = 45;

    struct Case {
        const char* name;
        std::function<void(engine::Light&)> setup;
        bool leftLit, rightLit;
    };
    const Case cases[] = {
        {"point lamp near the left", [](engine::Light& l) {
             l.SetType(engine::LightType::Point);
             l.Transform().SetPosition({-1.2f, 0, 2.7f});
             l.SetRange(1.0f);
             l.SetIntensity(2.0f);
         }, true, false},
        {"spot lamp aimed at the left", [](engine::Light& l) {
             l.SetType(engine::LightType::Spot);
             l.Transform().SetPosition({-1.2f, 0, 1.5f});
             l.SetSpotAngle(30.0f);
             l.SetRange(5.0f);
             l.SetIntensity(3.0f);
         }, true, false},
        {"sun along the view", [](engine::Light& l) {
             l.SetType(engine::LightType::Directional);
             l.SetColor({1.0f, 0.9f, 0.8f});
         }, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto light = GameObject::Create(c.name)->AddComponent<engine::Light>();
        c.setup(*light);
        loop->Step(1);
        Rgb litLeft = At(left, row), litRight = At(right, row);
        EXPECT_EQ(litLeft.Sum() > 60, c.leftLit) << litLeft.Sum();
        EXPECT_EQ(litRight.Sum() > 60, c.rightLit) << litRight.Sum();
        light->SetEnabled(false);
        loop->Step(1);
        EXPECT_LT(At(left, row).Sum(), 10);  // no light, no sky: black
        EXPECT_LT(At(right, row).Sum(), 10);
        light->SetEnabled(true);
        loop->Step(1);
        EXPECT_EQ(At(left, row).Sum(), litLeft.Sum());
        engine::Object::Destroy(engine::RefTo(light->GameObject()));
        loop->Step(1);
    }

    // A lamp's lens: emission glows without any light.
    material->SetColor("_EmissionColor", {0.8f, 0.1f, 0.0f, 1.0f});
    loop->Step(1);
    EXPECT_GT(At(left, row).r, 190);
    EXPECT_GT(At(right, row).r, 190);
}

TEST_F(FrameComposerTest, TheInputStepFeedsClicksAndTextToTheEventSystem) {
    GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    auto canvas = engine::UiFactory::CreateCanvas("Canvas");
    auto button = engine::UiFactory::CreateButton("Button", canvas->GameObject(), "GO", {60, 30});
    auto field = engine::UiFactory::CreateInputField("Field", canvas->GameObject(), "type", {100, 30});
    field->GetComponent<engine::RectTransform>()->SetAnchoredPosition({0, -30});
    int clicks = 0;
    button->OnClick().Subscribe([&] { ++clicks; });
    loop->Step(2);

    glm::vec2 centre = engine::UiTestHarness::CenterOf(button->GameObject());
    engine::Input::InjectMouseButton(0, true, centre);
    loop->Step(1);
    engine::Input::InjectMouseButton(0, false, centre);
    loop->Step(1);
    EXPECT_EQ(clicks, 1);

    glm::vec2 fieldCentre = engine::UiTestHarness::CenterOf(field->GameObject());
    engine::Input::InjectMouseButton(0, true, fieldCentre);
    loop->Step(1);
    engine::Input::InjectMouseButton(0, false, fieldCentre);
    loop->Step(1);
    engine::Input::InjectText("skyx");
    loop->Step(1);
    engine::Input::InjectKey(engine::KeyCode::Backspace, true);
    loop->Step(1);
    engine::Input::InjectKey(engine::KeyCode::Backspace, false);
    loop->Step(1);
    EXPECT_EQ(field->Text(), "sky");
    EXPECT_EQ(clicks, 1);

    // A finger's tap on the button is a click too.
    engine::Input::InjectTouch(3, engine::Touch::Phase::Began, centre);
    loop->Step(1);
    engine::Input::InjectTouch(3, engine::Touch::Phase::Ended, centre);
    loop->Step(2);
    EXPECT_EQ(clicks, 2);
}

TEST_F(FrameComposerTest, AWorldSpaceCanvasIsAPanelInTheWorldThatTakesClicks) {
    SolidCamera("red", {1, 0, 0, 1}, 0);
    GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    auto canvas = engine::UiFactory::CreateCanvas("Sign");
    canvas->SetWorldSpace({200, 100});  // 2 x 1 metres
    canvas->Transform().SetPosition({1, 0, 3});
    auto back = engine::UiFactory::CreatePanel("Back", canvas->GameObject(), {0, 0}, {0, 0, 1, 1});
    back->GetComponent<engine::RectTransform>()->Stretch();
    auto top = engine::UiFactory::CreatePanel("Top", canvas->GameObject(), {0, 0}, {1, 1, 0, 1});
    auto topRect = top->GetComponent<engine::RectTransform>();
    topRect->SetAnchors({0, 1}, {1, 1});  // a strip along the top edge, 20 units high
    topRect->SetPivot({0.5f, 1});
    topRect->SetSizeDelta({0, 20});
    auto button = engine::UiFactory::CreateButton("Press", canvas->GameObject(), "GO", {60, 40});
    int clicks = 0;
    button->OnClick().Subscribe([&] { ++clicks; });
    loop->Step(2);
    EXPECT_EQ(composer->LastFrame().worldCanvases, 1);
    EXPECT_EQ(composer->LastFrame().canvases, 0);

    // The panel spans x 0..2, y -0.5..0.5 at z = 3: right of the middle of the frame.
    auto rgb = [](const Rgb& c) { return std::vector<int>{c.r, c.g, c.b}; };
    EXPECT_EQ(rgb(At(30, 45)), (std::vector<int>{255, 0, 0}));   // left of it: the camera's red
    EXPECT_EQ(rgb(At(84, 45)), (std::vector<int>{0, 0, 255}));   // its blue back near its left edge
    EXPECT_EQ(rgb(At(84, 34)), (std::vector<int>{255, 255, 0})); // upright: the strip on top
    EXPECT_EQ(rgb(At(84, 56)), (std::vector<int>{0, 0, 255}));
    // The button at the panel's centre (x = 1): its dark face, and a click there reaches it.
    glm::vec2 centre{80 + 80 * (1.0f / (3.0f * 0.57735f * 16.0f / 9.0f)), 45};
    auto face = At(int(centre.x) - 6, 45);  // beside its caption
    EXPECT_LT(face.Sum(), 200);
    EXPECT_LT(face.b, 200);
    engine::Input::InjectMouseButton(0, true, centre);
    loop->Step(1);
    engine::Input::InjectMouseButton(0, false, centre);
    loop->Step(1);
    EXPECT_EQ(clicks, 1);
    // A click off the panel misses it.
    engine::Input::InjectMouseButton(0, true, {20, 45});
    loop->Step(1);
    engine::Input::InjectMouseButton(0, false, {20, 45});
    loop->Step(1);
    EXPECT_EQ(clicks, 1);
}

TEST_F(FrameComposerTest, ACameraWithATargetTextureDrawsIntoItAndNotOnTheScreen) {
    SolidCamera("red", {1, 0, 0, 1}, 0);
    auto preview = SolidCamera("preview", {0, 1, 0, 1}, 5);  // above the screen's camera in depth
    auto texture = engine::MakeObject<engine::RenderTexture>(32, 32, 24);
    preview->SetTargetTexture(texture);
    preview->Transform().SetEulerAngles({0, 180, 0});  // looks away: never samples what it draws
    auto material = MaterialOf(engine::builtin_shaders::kUnlit, Color::White());
    material->SetMainTexture(texture);
    Quad("screen in the world", material);  // seen by both cameras; shows the preview's picture
    loop->Step(2);
    EXPECT_EQ(composer->LastFrame().cameras, 1);
    EXPECT_EQ(composer->LastFrame().textureCameras, 1);
    auto quad = At(80, 45), around = At(5, 5);
    EXPECT_GT(quad.g, 250);
    EXPECT_LT(quad.r, 5);
    EXPECT_GT(around.r, 250);  // the preview camera did not draw over the screen
    EXPECT_LT(around.g, 5);
}

}  // namespace
