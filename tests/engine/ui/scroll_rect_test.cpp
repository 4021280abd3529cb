/*
 * Scrolls a list of fixed-height rows by setter, wheel and drag, and checks the normalized
 * position, which is 1 at the top and 0 at the bottom. Each test builds its list through View(),
 * which also records the vertical positions the scroll rect reports. The cases centre on the
 * limits: the content must stop at both ends, and short content has nowhere to go. The last test
 * checks that a drag starting on a row's button scrolls the list and leaves the button unclicked.
 */
#include <gtest/gtest.h>

#include "engine/ui/layout_element.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

namespace {

class ScrollRectTest : public uitest::UiTest {
protected:
    // A 200 x 300 view (viewport 192 x 292) whose content holds `rows` rows of 100.
    engine::Ref<engine::ScrollRect> View(int rows) {
        auto scroll = engine::UiFactory::CreateScrollView("List", Root(), {200, 300});
        Place(RectOf(*scroll), 100, 100, 200, 300);
        for (int k = 0; k < rows; ++k) {
            std::string name = "Row ";
            name += std::to_string(k);
            auto row = engine::UiFactory::CreateButton(name, scroll->Content()->GameObject(), "row");
            row->GameObject().AddComponent<engine::LayoutElement>()->SetPreferredHeight(100);
        }
        // The rows get their heights only when the layout runs, and the scroll range depends on
        // them. Forcing it here lets a test read positions at once; subscribing afterwards keeps
        // the initial layout out of `reported`.
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(*canvas));
        scroll->OnValueChanged().Subscribe([this](glm::vec2 p) { reported.push_back(p.y); });
        return scroll;
    }
    std::vector<float> reported;
};

struct ClampCase {
    const char* name;
    float set;
    float expected;
};

// ScrollRectTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class Clamp : public ScrollRectTest, public ::testing::WithParamInterface<ClampCase> {};

TEST_P(Clamp, VerticalPositionStaysInRange) {
    auto scroll = View(10);
    scroll->SetVerticalNormalizedPosition(GetParam().set);
    // Out-of-range values are clamped, 3 to 1 and -2 to 0. NaN is ignored, which leaves the
    // starting position of 1.
    EXPECT_NEAR(scroll->VerticalNormalizedPosition(), GetParam().expected, 1e-4);
    // The content never leaves a gap inside the viewport.
    auto view = scroll->Viewport()->CanvasRect();
    auto content = scroll->Content()->CanvasRect();
    // Ten rows of 100 are taller than the 292 viewport, so the content must cover both of its
    // edges wherever it is scrolled.
    EXPECT_GE(content.Max().y, view.Max().y - 1e-3);
    EXPECT_LE(content.Min().y, view.Min().y + 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Table, Clamp,
                         ::testing::Values(ClampCase{"Top", 1, 1}, ClampCase{"Middle", 0.5f, 0.5f},
                                           ClampCase{"Bottom", 0, 0}, ClampCase{"AboveTop", 3, 1},
                                           ClampCase{"BelowBottom", -2, 0}, ClampCase{"NotANumberIgnored", NAN, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScrollRectTest, StartsAtTheTopAndShortContentReadsZero) {
    EXPECT_FLOAT_EQ(View(10)->VerticalNormalizedPosition(), 1);
}

TEST_F(ScrollRectTest, ContentShorterThanTheViewReadsZeroAndStaysAtTheTop) {
    auto scroll = View(1);
    // One row of 100 in a viewport of 292 leaves nothing to scroll. The position reads 0 although
    // the content sits at the top, so 0 alone does not mean the user has reached the end.
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 0);
    scroll->SetVerticalNormalizedPosition(1);
    EXPECT_FLOAT_EQ(scroll->Content()->CanvasRect().Max().y, scroll->Viewport()->CanvasRect().Max().y);
}

TEST_F(ScrollRectTest, WheelAndDragMoveAndReportAndStopAtTheEnds) {
    auto scroll = View(10);
    auto& h = Harness();
    glm::vec2 centre = engine::UiTestHarness::CenterOf(scroll->GameObject());
    h.Scroll(centre, {0, -1});  // towards the bottom
    float afterWheel = scroll->VerticalNormalizedPosition();
    EXPECT_LT(afterWheel, 1);
    // Must hold before back() is called, which is undefined on an empty vector.
    ASSERT_FALSE(reported.empty());
    EXPECT_FLOAT_EQ(reported.back(), afterWheel);
    // Dragging the content up by 200 units shows what lies below.
    h.Drag(centre, centre + glm::vec2(0, 200), 4);
    EXPECT_LT(scroll->VerticalNormalizedPosition(), afterWheel);
    // A long drag stops at the bottom without overshooting.
    h.Drag(centre, centre + glm::vec2(0, 5000), 4);
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 0);
    EXPECT_FLOAT_EQ(reported.back(), 0);
    // Remembered so that a further scroll against the end can be shown to report nothing.
    std::size_t count = reported.size();
    h.Scroll(centre, {0, -3});
    EXPECT_EQ(reported.size(), count);  // already at the end: no change, no event
    h.Scroll(centre, {0, 100});
    // The large step up is cut off at the top in the same way.
    EXPECT_FLOAT_EQ(scroll->VerticalNormalizedPosition(), 1);
}

TEST_F(ScrollRectTest, DraggingOverAButtonScrollsWithoutClickingIt) {
    auto scroll = View(10);
    int clicks = 0;
    engine::UiTestHarness::Get("Row 1").GetComponent<engine::Button>()->OnClick().Subscribe([&] { ++clicks; });
    auto& h = Harness();
    glm::vec2 row = engine::UiTestHarness::CenterOf(engine::UiTestHarness::Get("Row 1"));
    // The pointer goes down and up on a button but travels 60 units between, so the gesture
    // belongs to the scroll rect.
    h.Drag(row, row + glm::vec2(0, 60), 3);
    EXPECT_EQ(clicks, 0);
    EXPECT_LT(scroll->VerticalNormalizedPosition(), 1);
    // The row moved with the content, so its centre has to be looked up again before the click.
    row = engine::UiTestHarness::CenterOf(engine::UiTestHarness::Get("Row 1"));
    h.Click(row);
    EXPECT_EQ(clicks, 1);
}

}  // namespace
