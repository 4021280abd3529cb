/*
 * Checks how a rectangle is worked out from its parent, anchors, pivot, anchored position and size
 * delta. A table feeds plain numbers to the static RectTransform::Place, with no scene involved.
 * The remaining tests build live rects on the fixture's canvas and read them back in canvas units,
 * screen pixels or relative to the parent. They set a rect through one property and read it
 * through another, so a setter that disturbs its neighbours shows up.
 */
#include <gtest/gtest.h>

#include "engine/core/transform.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

using engine::Rect;
using engine::RectTransform;

namespace {

using RectTransformTest = uitest::UiTest;

struct PlacementCase {
    const char* name;
    glm::vec2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta;
    Rect expected;  // inside a parent at (100, 200) of 300 x 400
};

class Placement : public ::testing::TestWithParam<PlacementCase> {};

// The size is the anchor span plus sizeDelta, and the pivot sits at the anchored position from the
// anchors' reference point. For StretchedWithInsets the width is 300 - 20 = 280, the pivot is at x
// = 100 + 150 + 5 = 255, and the left edge is at 255 - 140 = 115.
TEST_P(Placement, PlacesInsideTheParent) {
    const auto& c = GetParam();
    Rect parent{100, 200, 300, 400};
    EXPECT_EQ(RectTransform::Place(parent, c.anchorMin, c.anchorMax, c.pivot, c.anchoredPosition, c.sizeDelta),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Placement,
    ::testing::Values(
        PlacementCase{"CentredFixedSize", {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {200, 375, 100, 50}},
        PlacementCase{"StretchedFillsParent", {0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}, {100, 200, 300, 400}},
        PlacementCase{"StretchedWithInsets", {0, 0}, {1, 1}, {0.5f, 0.5f}, {5, 0}, {-20, -40}, {115, 220, 280, 360}},
        PlacementCase{"TopLeftPivotTopLeft", {0, 1}, {0, 1}, {0, 1}, {10, -20}, {50, 30}, {110, 550, 50, 30}},
        PlacementCase{"BottomRightPivot", {1, 0}, {1, 0}, {1, 0}, {-10, 10}, {40, 40}, {350, 210, 40, 40}},
        PlacementCase{"ProgressBarHalf", {0, 0}, {0.5f, 1}, {0, 0.5f}, {0, 0}, {0, 0}, {100, 200, 150, 400}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RectTransformTest, ScreenRectScalesCanvasUnitsAndCanvasFillsTheScreen) {
    canvas->GetComponent<engine::CanvasScaler>()->SetScaleFactor(2);
    // The canvas covers the 400 x 800 screen at two pixels per unit, which leaves 200 x 400 units.
    EXPECT_EQ(RectOf(*canvas).CanvasRect(), (Rect{0, 0, 200, 400}));
    auto panel = engine::UiFactory::CreateRect("Panel", Root(), {50, 20});
    Place(*panel, 10, 30, 50, 20);
    EXPECT_EQ(panel->CanvasRect(), (Rect{10, 30, 50, 20}));
    EXPECT_EQ(panel->ScreenRect(), (Rect{20, 60, 100, 40}));
    EXPECT_THROW(canvas->GetComponent<engine::CanvasScaler>()->SetScaleFactor(0), std::invalid_argument);
}

TEST_F(RectTransformTest, ReparentingKeepsLocalPlacement) {
    auto left = engine::UiFactory::CreateRect("Left", Root(), {100, 100});
    auto right = engine::UiFactory::CreateRect("Right", Root(), {100, 100});
    Place(*left, 0, 0, 100, 100);
    Place(*right, 200, 300, 100, 100);
    auto tooltip = engine::UiFactory::CreateRect("Tooltip", left->GameObject(), {40, 10});
    Place(*tooltip, 5, 6, 40, 10);
    // Taken before the move, to be compared with the value under the new parent.
    glm::vec2 local = tooltip->LocalPosition();
    tooltip->Transform().SetParent(&right->Transform(), false);
    EXPECT_EQ(tooltip->LocalPosition(), local);
    // With `false` as the second argument of SetParent the tooltip keeps its offset of (5, 6) and
    // so jumps on screen to (200 + 5, 300 + 6).
    EXPECT_EQ(tooltip->CanvasRect(), (Rect{205, 306, 40, 10}));
}

TEST_F(RectTransformTest, OffsetsAndSizeWithCurrentAnchors) {
    auto parent = engine::UiFactory::CreateRect("Parent", Root(), {200, 100});
    Place(*parent, 0, 0, 200, 100);
    auto child = engine::UiFactory::CreateRect("Child", parent->GameObject());
    child->Stretch();
    child->SetOffsetMin({10, 5});
    child->SetOffsetMax({-10, -5});
    // The offsets pull each edge in: 200 - 10 - 10 = 180 wide and 100 - 5 - 5 = 90 high.
    EXPECT_EQ(child->CanvasRect(), (Rect{10, 5, 180, 90}));
    // Growing the height keeps the stretched anchors and the pivot point.
    child->SetSizeWithCurrentAnchors(engine::Axis::Vertical, 30);
    EXPECT_EQ(child->AnchorMin(), glm::vec2(0, 0));
    EXPECT_EQ(child->AnchorMax(), glm::vec2(1, 1));
    // The pivot is at mid-height, y = 5 + 45 = 50, so a height of 30 spans 35 to 65.
    EXPECT_EQ(child->CanvasRect(), (Rect{10, 35, 180, 30}));
    child->SetOffsetMin({0, 0});
    child->SetOffsetMax({0, 0});
    // Zero offsets fill the parent again, which works only if the resize left the anchors
    // stretched.
    EXPECT_EQ(child->CanvasRect(), (Rect{0, 0, 200, 100}));
}

TEST_F(RectTransformTest, SettingLocalPositionMovesThePivotPoint) {
    auto underline = engine::UiFactory::CreateRect("Underline", Root(), {60, 4});
    underline->SetLocalPosition({-40, 12});
    EXPECT_EQ(underline->LocalPosition(), glm::vec2(-40, 12));
    // Local positions count from the parent's pivot, here the middle of the canvas at (200, 400).
    EXPECT_EQ(underline->CanvasRect().Center(), glm::vec2(200 - 40, 400 + 12));
}

}  // namespace
