/*
 * Checks which object receives pointer events, and in what order, when a mouse or a finger moves,
 * presses and releases over overlapping panels. Each panel carries a component that writes what it
 * receives into one journal owned by the fixture, so the order across several panels can be
 * compared as a single list. A table of arrangements changes two overlapping panels before the
 * same click and names the one that must get it. The last tests ask the event system directly, for
 * its list of hits and its per-frame press flags.
 */
#include <gtest/gtest.h>

#include "engine/ui/canvas_group.hpp"
#include "engine/ui/rect_mask.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

namespace {

using Journal = std::vector<std::string>;

// Writes every pointer event it receives into a journal ("A.enter").
class Recorder : public engine::Component,
                 public engine::IPointerEnterHandler,
                 public engine::IPointerExitHandler,
                 public engine::IPointerDownHandler,
                 public engine::IPointerUpHandler,
                 public engine::IPointerClickHandler {
public:
    // Keeps a reference to the journal and not a copy, so the journal must outlive the component.
    // The tag must hold no dot, because the table test cuts each line at its first dot to get the
    // tag back.
    Recorder(Journal& journal, std::string tag) : journal_(journal), tag_(std::move(tag)) {}
    void OnPointerEnter(const engine::PointerEventData&) override { journal_.push_back(tag_ + ".enter"); }
    void OnPointerExit(const engine::PointerEventData&) override { journal_.push_back(tag_ + ".exit"); }
    void OnPointerDown(const engine::PointerEventData&) override { journal_.push_back(tag_ + ".down"); }
    void OnPointerUp(const engine::PointerEventData&) override { journal_.push_back(tag_ + ".up"); }
    void OnPointerClick(const engine::PointerEventData&) override { journal_.push_back(tag_ + ".click"); }

private:
    Journal& journal_;
    std::string tag_;
};

class EventSystemTest : public uitest::UiTest {
protected:
    // A panel that catches rays at (x, y, w, h) with a recorder.
    engine::Ref<engine::Image> Target(const std::string& name, engine::GameObject& parent, float x, float y, float w,
                                      float h) {
        auto image = engine::UiFactory::CreatePanel(name, parent, {w, h}, engine::Color::White());
        Place(RectOf(*image), x, y, w, h);
        // The recorder goes on the same object as the image: the image is what the ray hits, the
        // recorder is what answers. The panel's name doubles as its tag.
        image->GameObject().AddComponent<Recorder>(journal, name);
        return image;
    }
    Journal journal;
};

TEST_F(EventSystemTest, MouseClickGivesEnterDownUpClickThenExit) {
    Target("A", Root(), 0, 0, 100, 100);
    auto& h = Harness();
    h.MoveTo({50, 50});
    h.Press();
    h.Release();
    // The exit comes only from this move. After a mouse release the pointer is still over the
    // panel, so the journal would otherwise end at the click.
    h.MoveTo({300, 300});
    EXPECT_EQ(journal, (Journal{"A.enter", "A.down", "A.up", "A.click", "A.exit"}));
}

TEST_F(EventSystemTest, TapGivesTheSameOrderAndLeavesNothingHovered) {
    Target("A", Root(), 0, 0, 100, 100);
    auto& h = Harness();
    h.Tap({50, 50});
    EXPECT_EQ(journal, (Journal{"A.enter", "A.down", "A.up", "A.click", "A.exit"}));
    // A lifted finger leaves no pointer behind, so the exit in the journal comes without any
    // further move and no object stays hovered.
    EXPECT_EQ(h.Events().HoveredObject(), nullptr);
}

TEST_F(EventSystemTest, ReleaseOnAnotherReceiverIsNoClick) {
    Target("A", Root(), 0, 0, 100, 100);
    Target("B", Root(), 200, 0, 100, 100);
    auto& h = Harness();
    h.MoveTo({50, 50});
    h.Press();
    h.MoveTo({250, 50});
    h.Release();
    // The up goes to A, which took the press, although the pointer is over B by then. B gets an
    // enter but no up, and neither gets a click, because press and release fell on different
    // receivers.
    EXPECT_EQ(journal, (Journal{"A.enter", "A.down", "A.exit", "B.enter", "A.up"}));
}

TEST_F(EventSystemTest, HoverEntersTheWholeChainAndExitsOnlyWhatWasLeft) {
    auto outer = Target("Outer", Root(), 0, 0, 200, 200);
    auto inner = Target("Inner", outer->GameObject(), 0, 0, 50, 50);
    auto& h = Harness();
    // This point is inside the outer panel's 200 units but outside the inner one's 50, so only the
    // outer panel is entered.
    h.MoveTo({150, 150});
    // The inner panel is a child of the outer one, so the outer stays hovered while the pointer is
    // over the child. That is why the journal has no "Outer.exit" here and no second "Outer.enter"
    // on the way back.
    h.MoveTo({25, 25});
    h.MoveTo({150, 150});
    h.MoveTo({390, 790});
    EXPECT_EQ(journal, (Journal{"Outer.enter", "Inner.enter", "Inner.exit", "Outer.exit"}));
}

struct TopMostCase {
    const char* name;
    // Runs once both panels exist and before the click, and changes whatever the case is about:
    // order, activity, components or parent.
    std::function<void(EventSystemTest&, engine::GameObject& a, engine::GameObject& b)> arrange;
    const char* expected;  // the receiver of a click where A and B overlap ("" for none)
};

class TopMost : public EventSystemTest, public ::testing::WithParamInterface<TopMostCase> {};

TEST_P(TopMost, ClickGoesToTheTopMostReceiver) {
    // A covers 0 to 100 and B covers 50 to 150 both ways, so they share 50 to 100, and the click
    // at 75, 75 falls on both. B is created later and wins unless the case changes something.
    auto a = Target("A", Root(), 0, 0, 100, 100);
    auto b = Target("B", Root(), 50, 50, 100, 100);
    GetParam().arrange(*this, a->GameObject(), b->GameObject());
    Harness().Click({75, 75});
    // Only the clicks are kept, reduced to their tags, as the hover and press lines do not matter
    // here. The comparison is with a journal of one entry, so a click that reached both panels
    // would fail as well.
    Journal clicks;
    for (const auto& line : journal)
        if (line.ends_with(".click")) clicks.push_back(line.substr(0, line.find('.')));
    if (std::string(GetParam().expected).empty()) EXPECT_TRUE(clicks.empty());
    else EXPECT_EQ(clicks, Journal{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(
    Table, TopMost,
    ::testing::Values(
        TopMostCase{"LaterSiblingIsOnTop", [](EventSystemTest&, engine::GameObject&, engine::GameObject&) {}, "B"},
        TopMostCase{"SiblingOrderDecides",
                    [](EventSystemTest&, engine::GameObject& a, engine::GameObject&) { a.Transform().SetAsLastSibling(); }, "A"},
        TopMostCase{"NoRaycastTargetLetsThrough",
                    [](EventSystemTest&, engine::GameObject&, engine::GameObject& b) { b.GetComponent<engine::Image>()->SetRaycastTarget(false); }, "A"},
        TopMostCase{"InactiveObjectIsNotHit", [](EventSystemTest&, engine::GameObject&, engine::GameObject& b) { b.SetActive(false); }, "A"},
        TopMostCase{"GroupThatLetsRaysPass",
                    [](EventSystemTest&, engine::GameObject&, engine::GameObject& b) { b.AddComponent<engine::CanvasGroup>()->SetBlocksRaycasts(false); },
                    "A"},
        TopMostCase{"InvisibleGraphicStillBlocks",
                    [](EventSystemTest&, engine::GameObject&, engine::GameObject& b) { b.GetComponent<engine::Image>()->SetColor(engine::Color::Clear()); },
                    "B"},
        TopMostCase{"HigherCanvasWins",
                    [](EventSystemTest&, engine::GameObject& a, engine::GameObject&) {
                        // B is the later sibling and would win on a shared canvas, so A can get
                        // the click only through the canvas it is moved to.
                        auto top = engine::UiFactory::CreateCanvas("Top", 1.0f, 5);
                        a.Transform().SetParent(&top->Transform(), false);
                    },
                    "A"},
        TopMostCase{"MaskedChildOutsideItsMaskIsNotHit",
                    [](EventSystemTest&, engine::GameObject&, engine::GameObject& b) {
                        auto mask = engine::UiFactory::CreateRect("Mask", b.Transform().Parent()->GameObject(), {10, 10});
                        mask->GameObject().AddComponent<engine::RectMask>();
                        // The mask spans 140 to 150 both ways, which leaves the click at 75, 75
                        // outside it.
                        uitest::UiTest::Place(*mask, 140, 140, 10, 10);
                        b.Transform().SetParent(&mask->Transform(), false);
                    },
                    "A"},
        TopMostCase{"NothingUnderThePointerGetsNothing",
                    [](EventSystemTest&, engine::GameObject& a, engine::GameObject& b) {
                        a.SetActive(false);
                        b.SetActive(false);
                    },
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(EventSystemTest, RaycastAllListsHitsTopMostFirstAndReportsPointerOverUi) {
    Target("A", Root(), 0, 0, 100, 100);
    Target("B", Root(), 50, 50, 100, 100);
    auto& h = Harness();
    // Takes the point as an argument, so the pointer need not be moved there first.
    auto hits = h.Events().RaycastAll({75, 75});
    // Stops the test if the count is wrong, since both entries are indexed below.
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject->Name(), "B");
    EXPECT_EQ(hits[1].gameObject->Name(), "A");
    h.MoveTo({75, 75});
    EXPECT_TRUE(h.Events().IsPointerOverGameObject());
    h.MoveTo({300, 700});
    EXPECT_FALSE(h.Events().IsPointerOverGameObject());
}

TEST_F(EventSystemTest, ReleaseIsReportedForOneFrameOnly) {
    auto& h = Harness();
    // Pressed over empty space on purpose: the flags describe the pointer itself and need no
    // receiver.
    h.Press();
    EXPECT_TRUE(h.Events().PrimaryPressedThisFrame());
    EXPECT_TRUE(h.Events().PrimaryHeld());
    h.Release();
    EXPECT_TRUE(h.Events().PrimaryReleasedThisFrame());
    // Press and Release each leave the flags of their own frame to be read. This step moves on one
    // frame with no new input, which must clear the release.
    h.Step();
    EXPECT_FALSE(h.Events().PrimaryReleasedThisFrame());
    EXPECT_FALSE(h.Events().PrimaryHeld());
}

}  // namespace
