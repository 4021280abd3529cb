/*
 * Checks how layout components turn size wishes into rectangles: columns, rows, grids, text that
 * grows its box, and the choice between several wishes on one object. The tests build a small
 * tree, force a rebuild and then read the canvas rectangles, which are stale until that rebuild
 * has run. Column sharing and priorities are tables whose expected numbers follow from the
 * padding, spacing and sizes in the shared test body. The last test logs the calls made during a
 * rebuild to fix the order of its two passes.
 */
#include <gtest/gtest.h>

#include "engine/ui/content_size_fitter.hpp"
#include "engine/ui/grid_layout_group.hpp"
#include "engine/ui/horizontal_or_vertical_layout_group.hpp"
#include "engine/ui/layout_element.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "engine/ui/layout_utility.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

using engine::LayoutElement;
using engine::Rect;

namespace {

using LayoutTest = uitest::UiTest;

// Gives the same minimum and preferred size to both axes, but the flexible argument applies to the
// height only. The flexible width is 1, so a test that wants spare width left over has to set it
// back to 0. The rectangle starts at 10 x 10 and keeps that size on an axis its group does not
// control.
engine::Ref<LayoutElement> Element(engine::GameObject& parent, const std::string& name, float min, float preferred,
                                   float flexible) {
    auto rect = engine::UiFactory::CreateRect(name, parent, {10, 10});
    auto element = rect->GameObject().AddComponent<LayoutElement>();
    element->SetMinHeight(min);
    element->SetPreferredHeight(preferred);
    element->SetFlexibleHeight(flexible);
    element->SetMinWidth(min);
    element->SetPreferredWidth(preferred);
    element->SetFlexibleWidth(1);
    return element;
}

struct ColumnCase {
    const char* name;
    float height;  // of the column
    // The entries are handed to the element helper in this order, and the first child ends up at
    // the top of the column.
    std::vector<std::array<float, 3>> children;  // min, preferred, flexible
    // One entry per child, in the same order. The test indexes this list by the children, so it
    // must be at least as long.
    std::vector<float> heights;                  // expected
};

class Column : public LayoutTest, public ::testing::WithParamInterface<ColumnCase> {};

TEST_P(Column, SharesHeightByMinPreferredAndFlexible) {
    const auto& c = GetParam();
    auto column = engine::UiFactory::CreateRect("Column", Root(), {100, c.height});
    auto group = column->GameObject().AddComponent<engine::VerticalLayoutGroup>();
    group->SetSpacing(10);
    // With 5 on each side the inner width is 100 - 10 = 90, the width expected of every child.
    group->SetPadding({5, 5, 5, 5});
    std::vector<engine::Ref<LayoutElement>> children;
    for (std::size_t k = 0; k < c.children.size(); ++k)
        children.push_back(Element(column->GameObject(), std::to_string(k), c.children[k][0], c.children[k][1],
                                   c.children[k][2]));
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*column);
    // Tracks where the next child must begin, starting below the top padding and going down by the
    // child's height and the spacing. This catches gaps and overlaps that the heights alone would
    // not show.
    float top = column->CanvasRect().Max().y - 5;
    for (std::size_t k = 0; k < children.size(); ++k) {
        Rect r = RectOf(*children[k]).CanvasRect();
        EXPECT_NEAR(r.height, c.heights[k], 1e-3) << "child " << k;
        EXPECT_NEAR(r.Max().y, top, 1e-3) << "child " << k;
        EXPECT_NEAR(r.width, 90, 1e-3) << "child " << k;  // flexible across: the inner width
        top -= r.height + 10;
    }
}

// In the first case 200 less 20 for padding and spacing leaves 180, the preferred sizes take 80,
// and the one flexible child gets the other 100 on top of its 40. In the second, 140 is left over
// and split 1 to 3, giving 55 and 125. In the last case the column is only 10 high, yet both
// children keep their 30 and run past its edge.
INSTANTIATE_TEST_SUITE_P(
    Table, Column,
    ::testing::Values(
        // Padding 10 and spacing 10 in all: the rest beyond the preferred sizes goes to the
        // flexible children in proportion.
        ColumnCase{"FlexibleTakesTheRest", 200, {{10, 40, 0}, {10, 40, 1}}, {40, 40 + (200 - 100)}},
        ColumnCase{"FlexibleInProportion", 200, {{0, 20, 1}, {0, 20, 3}}, {20 + 140 / 4.0f, 20 + 140 * 3 / 4.0f}},
        // Between the minimum (50 in all) and preferred (130) totals every child gets the same
        // share of its own range: (80 - 50) / (130 - 50).
        ColumnCase{"SqueezedBetweenMinAndPreferred", 80, {{10, 50, 0}, {20, 60, 0}}, {10 + 40 * 0.375f, 20 + 40 * 0.375f}},
        ColumnCase{"BelowMinimumKeepsMinimum", 10, {{30, 50, 0}, {30, 60, 0}}, {30, 30}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayoutTest, RowPlacesLeftToRightAndCentresWhenNothingIsFlexible) {
    auto row = engine::UiFactory::CreateRect("Row", Root(), {300, 50});
    Place(*row, 0, 0, 300, 50);
    auto group = row->GameObject().AddComponent<engine::HorizontalLayoutGroup>();
    group->SetChildAlignment(engine::TextAlignment::Center);
    group->SetSpacing(20);
    // Widths come from the elements while heights stay at the 10 each rectangle was created with.
    group->SetControlChildSize(true, false);
    auto a = Element(row->GameObject(), "A", 0, 50, 0);
    auto b = Element(row->GameObject(), "B", 0, 70, 0);
    // The helper's flexible width would let the children soak up the spare space, and nothing
    // would be left to centre.
    a->SetFlexibleWidth(0);
    b->SetFlexibleWidth(0);
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*row);
    // The children and the gap take 50 + 20 + 70 = 140 of 300, so 80 is left on each side. B
    // starts at 80 + 50 + 20 = 150, and both sit at (50 - 10) / 2 = 20.
    EXPECT_EQ(RectOf(*a).CanvasRect(), (Rect{80, 20, 50, 10}));
    EXPECT_EQ(RectOf(*b).CanvasRect(), (Rect{150, 20, 70, 10}));
}

TEST_F(LayoutTest, GridFillsRowsOfFixedColumns) {
    auto grid = engine::UiFactory::CreateRect("Grid", Root(), {300, 300});
    Place(*grid, 0, 0, 300, 300);
    auto group = grid->GameObject().AddComponent<engine::GridLayoutGroup>();
    group->SetCellSize({90, 40});
    group->SetSpacing({10, 5});
    group->SetConstraint(engine::GridLayoutGroup::Constraint::FixedColumnCount, 3);
    std::vector<engine::Ref<engine::RectTransform>> cells;
    for (int k = 0; k < 5; ++k) cells.push_back(engine::UiFactory::CreateRect("Cell", grid->GameObject()));
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*grid);
    // The grid fills from the top left: the first row lies at 300 - 40 = 260, the second at 260 -
    // 5 - 40 = 215. The fifth cell is the second of the second row, so its x is 90 + 10 = 100.
    EXPECT_EQ(cells[0]->CanvasRect(), (Rect{0, 260, 90, 40}));
    EXPECT_EQ(cells[2]->CanvasRect(), (Rect{200, 260, 90, 40}));
    EXPECT_EQ(cells[4]->CanvasRect(), (Rect{100, 215, 90, 40}));
    // Two rows of 40 and one gap of 5.
    EXPECT_FLOAT_EQ(group->PreferredHeight(), 85);
}

TEST_F(LayoutTest, ContentSizeFitterGrowsWithWrappedText) {
    auto box = engine::UiFactory::CreateLabel("Box", Root(), "short", {120, 10}, 20);
    // Only the vertical fit is set. The width has to stay at 120, since that is what makes the
    // longer text wrap.
    box->GameObject().AddComponent<engine::ContentSizeFitter>()->SetVerticalFit(
        engine::ContentSizeFitter::FitMode::PreferredSize);
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(*box));
    float one = RectOf(*box).CanvasRect().height;
    EXPECT_FLOAT_EQ(one, box->PreferredHeight());
    box->SetText("a much longer text that needs several lines at this width");
    // Changing the text alone does not give a new height to read at once, so the rebuild is
    // repeated.
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(RectOf(*box));
    EXPECT_GT(RectOf(*box).CanvasRect().height, 2.5f * one);
    EXPECT_FLOAT_EQ(RectOf(*box).CanvasRect().width, 120);
}

// Reports each query it receives, with fixed answers.
class Opinion : public engine::Component, public engine::ILayoutElement {
public:
    // The call log is optional and not owned. When given, it must outlive the component. A
    // negative preferred value stands for having no opinion.
    Opinion(float preferred, int priority, std::vector<std::string>* calls = nullptr)
        : preferred_(preferred), priority_(priority), calls_(calls) {}
    void CalculateLayoutInputHorizontal() override { Note("calcH"); }
    void CalculateLayoutInputVertical() override { Note("calcV"); }
    float PreferredHeight() const override { return preferred_; }
    int LayoutPriority() const override { return priority_; }

private:
    void Note(const char* what) {
        if (calls_) calls_->push_back(what);
    }
    float preferred_;
    int priority_;
    std::vector<std::string>* calls_;
};

struct PriorityCase {
    const char* name;
    std::vector<std::pair<float, int>> opinions;  // preferred height, priority
    float expected;
};

class Priority : public LayoutTest, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(Priority, HighestPriorityWinsThenLargestValue) {
    auto rect = engine::UiFactory::CreateRect("Item", Root());
    // Several components of one type go on the same object, so they compete for a single answer.
    for (auto [value, priority] : GetParam().opinions) rect->GameObject().AddComponent<Opinion>(value, priority);
    EXPECT_FLOAT_EQ(engine::LayoutUtility::GetPreferredHeight(*rect), GetParam().expected);
}

// Priority is compared before size: in the third case 90 is dropped for its lower priority, and 50
// then beats 30. In the last case -1 is passed over despite priority 5, so 25 wins. With no
// component at all the answer is 0.
INSTANTIATE_TEST_SUITE_P(
    Table, Priority,
    ::testing::Values(PriorityCase{"None", {}, 0}, PriorityCase{"HigherPriorityBeatsLarger", {{100, 0}, {40, 1}}, 40},
                      PriorityCase{"LargestAmongEquals", {{30, 1}, {50, 1}, {90, 0}}, 50},
                      PriorityCase{"NegativeIsNoOpinion", {{-1, 5}, {25, 0}}, 25}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LayoutTest, HorizontalPassRunsBeforeVerticalOnEveryElement) {
    std::vector<std::string> calls;
    auto outer = engine::UiFactory::CreateRect("Outer", Root());
    auto inner = engine::UiFactory::CreateRect("Inner", outer->GameObject());
    outer->GameObject().AddComponent<Opinion>(-1, 0, &calls);
    inner->GameObject().AddComponent<Opinion>(-1, 0, &calls);
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*outer);
    // Both objects finish the horizontal pass before either starts the vertical one, because a
    // height, such as that of wrapped text, can depend on the final width. The entries do not say
    // who was called, so the order of parent and child within a pass is left open.
    EXPECT_EQ(calls, (std::vector<std::string>{"calcH", "calcH", "calcV", "calcV"}));
}

}  // namespace
