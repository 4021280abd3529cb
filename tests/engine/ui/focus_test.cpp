// Keyboard focus: the reading order Tab walks, arrows within a row, Enter and Space pressing
// through the click path, Escape closing the top panel, and a text field keeping the keys.

#include <string>
#include <vector>

#include "engine/input/input.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/horizontal_or_vertical_layout_group.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "engine/ui/rect_transform.hpp"
#include "ui_fixture.hpp"

namespace {

using engine::UiKey;

// Hides its object on Escape, as a popup does.
class ClosesOnCancel : public engine::Component, public engine::ICancelHandler {
public:
    void OnCancel() override { GameObject().SetActive(false); }
};

class FocusTest : public uitest::UiTest {
public:
    void SetUp() override {
        UiTest::SetUp();
        engine::Input::Reset();
        field = engine::UiFactory::CreateInputField("Prompt", Root(), "Describe", {300, 60});
        Place(RectOf(*field), 20, 700, 300, 60);
        // A tab row laid out by its group, drawn before the prompt but below it.
        auto row = engine::UiFactory::CreateRect("Tabs", Root(), {360, 48});
        Place(*row, 20, 600, 360, 48);
        row->GameObject().AddComponent<engine::HorizontalLayoutGroup>()->SetControlChildSize(false, false);
        for (const char* name : {"TabA", "TabB", "TabC"})
            engine::UiFactory::CreateButton(name, row->GameObject(), name, {100, 48});
        engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*row);
        generate = engine::UiFactory::CreateButton("Generate", Root(), "GENERATE");
        Place(RectOf(*generate), 20, 100, 160, 48);
        generate->OnClick().Subscribe([this] { ++generated; });
        auto off = engine::UiFactory::CreateButton("Off", Root(), "Off");
        Place(RectOf(*off), 200, 100, 160, 48);
        off->SetInteractable(false);
        auto hidden = engine::UiFactory::CreateButton("Hidden", Root(), "Hidden");
        Place(RectOf(*hidden), 200, 300, 160, 48);
        hidden->GameObject().SetActive(false);
        Harness().Step(2);  // layout
    }
    void TearDown() override {
        engine::Input::Reset();
        UiTest::TearDown();
    }

    std::string Focused() {
        engine::GameObject* focused = Harness().Events().CurrentSelectedGameObject();
        return focused ? focused->Name() : "";
    }
    std::vector<std::string> Walk(UiKey key, int presses) {
        std::vector<std::string> seen;
        for (int k = 0; k < presses; ++k) {
            Harness().Key(key);
            seen.push_back(Focused());
        }
        return seen;
    }

    engine::Ref<engine::InputField> field;
    engine::Ref<engine::Button> generate;
    int generated = 0;
};

TEST_F(FocusTest, TabAndShiftTabWalkTheReadingOrderAndWrap) {
    // Not interactable, not active: skipped. From a text field Tab still moves on.
    EXPECT_EQ(Walk(UiKey::Tab, 6),
              (std::vector<std::string>{"Prompt", "TabA", "TabB", "TabC", "Generate", "Prompt"}));
    EXPECT_EQ(Walk(UiKey::BackTab, 2), (std::vector<std::string>{"Generate", "TabC"}));
    EXPECT_TRUE(Harness().Events().FocusVisible());
    // A pointer press takes the focus and hides the ring.
    Harness().Click("TabA");
    EXPECT_EQ(Focused(), "TabA");
    EXPECT_FALSE(Harness().Events().FocusVisible());
}

TEST_F(FocusTest, ArrowsStayWithinTheRowAndLeaveItWhereItEnds) {
    struct Case {
        UiKey key;
        const char* expected;
    };
    const Case cases[] = {
        {UiKey::Right, "TabB"}, {UiKey::Right, "TabC"}, {UiKey::Right, "TabC"},  // the row's end
        {UiKey::Left, "TabB"},  {UiKey::Up, "Prompt"},
        {UiKey::Down, "Prompt"},  // a focused text field keeps the arrows
        {UiKey::Tab, "TabA"},   {UiKey::Down, "Generate"}, {UiKey::Down, "Generate"},
    };
    Walk(UiKey::Tab, 2);
    ASSERT_EQ(Focused(), "TabA");
    for (const Case& c : cases) {
        Harness().Key(c.key);
        EXPECT_EQ(Focused(), c.expected) << "after key " << int(c.key);
    }
}

TEST_F(FocusTest, EnterAndSpacePressTheFocusedControlOnlyWhenKeysMovedTheFocus) {
    Harness().Click("Generate");
    EXPECT_EQ(generated, 1);
    // Focus from a tap: Enter and Space are the world's, not the button's.
    Harness().Key(UiKey::Enter);
    Harness().Key(UiKey::Space);
    EXPECT_EQ(generated, 1);
    Walk(UiKey::BackTab, 1);
    Walk(UiKey::Tab, 1);
    ASSERT_EQ(Focused(), "Generate");
    Harness().Key(UiKey::Enter);
    Harness().Key(UiKey::Space);
    EXPECT_EQ(generated, 3);
    generate->SetInteractable(false);
    Harness().Key(UiKey::Enter);
    EXPECT_EQ(generated, 3);
}

TEST_F(FocusTest, AFocusedFieldKeepsItsKeysAndTheWorldDoesNotMove) {
    Walk(UiKey::Tab, 1);
    ASSERT_TRUE(field->IsFocused());
    EXPECT_TRUE(engine::Input::KeysTyping());
    engine::Input::InjectKey(engine::KeyCode::W, true);
    engine::Input::InjectKey(engine::KeyCode::Space, true);
    engine::Input::BeginFrame(0.5f);
    Harness().Type("w ");
    Harness().Key(UiKey::Space);
    Harness().Key(UiKey::Left);
    EXPECT_EQ(field->Text(), "w ");
    EXPECT_EQ(Focused(), "Prompt");
    EXPECT_EQ(engine::Input::GetAxisRaw("Vertical"), 0.0f);
    EXPECT_FALSE(engine::Input::GetButton("Jump"));
    // Tab leaves the field: the held keys drive the world again.
    Harness().Key(UiKey::Tab);
    EXPECT_FALSE(engine::Input::KeysTyping());
    engine::Input::BeginFrame(0.5f);
    EXPECT_EQ(engine::Input::GetAxisRaw("Vertical"), 1.0f);
    EXPECT_TRUE(engine::Input::GetButton("Jump"));
}

TEST_F(FocusTest, FocusStaysInAnOpenPopupAndEscapeClosesIt) {
    auto top = engine::UiFactory::CreateCanvas("PopupCanvas", 1.0f, 5);
    auto popup = engine::UiFactory::CreatePanel("Popup", top->GameObject(), {400, 800}, {0, 0, 0, 0.5f});
    Place(RectOf(*popup), 0, 0, 400, 800);  // a backdrop over the whole screen
    popup->GameObject().AddComponent<ClosesOnCancel>();
    for (const char* name : {"First", "Second"}) {
        auto button = engine::UiFactory::CreateButton(name, popup->GameObject(), name);
        Place(RectOf(*button), 100, name == std::string("First") ? 500 : 400, 160, 48);
    }
    Harness().Step(1);
    EXPECT_EQ(Walk(UiKey::Tab, 3), (std::vector<std::string>{"First", "Second", "First"}));
    Harness().Key(UiKey::Escape);
    EXPECT_FALSE(popup->GameObject().ActiveSelf());
    EXPECT_EQ(Walk(UiKey::Tab, 1), std::vector<std::string>{"Prompt"});
    // Escape in a text field ends the edit and closes nothing else.
    popup->GameObject().SetActive(true);
    Harness().Click("Prompt");  // under the backdrop: the tap does not reach it
    EXPECT_FALSE(field->IsFocused());
    popup->GameObject().SetActive(false);
    Harness().Click("Prompt");
    ASSERT_TRUE(field->IsFocused());
    popup->GameObject().SetActive(true);
    Harness().Key(UiKey::Escape);
    EXPECT_FALSE(field->IsFocused());
    EXPECT_TRUE(popup->GameObject().ActiveSelf());
}

}  // namespace
