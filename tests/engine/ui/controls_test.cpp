/*
 * Drives toggles, sliders, input fields, dropdowns and buttons through a simulated user and checks
 * the events, text and states that come out. Each test builds its controls under the fixture's
 * root, subscribes to their events and then acts through the harness, by pointer or by keys. The
 * notification rules run as a table: a case's function fills a log in the order things happen, and
 * one shared body compares the whole log. The remaining tests each follow one control through a
 * sequence in which later steps depend on the state left by earlier ones.
 */
#include <gtest/gtest.h>

#include "engine/ui/canvas_group.hpp"
#include "engine/ui/screen_keyboard.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

namespace {

using ControlsTest = uitest::UiTest;

// Each control: a setter raises once per real change, the without-notify form and unchanged
// values raise nothing, and a user action raises with the new value.
struct NotifyCase {
    // Becomes the last part of the test's name through the generator at the end of the table, so
    // it must be unique there and hold only letters and digits, as googletest rejects spaces and
    // punctuation.
    const char* name;
    // Builds the control at the screen centre and returns: set(notify), set(without notify), a
    // user action, and a reader of the change count.
    std::function<void(ControlsTest&, std::vector<std::string>& log)> run;
    // The complete log in order, so a surplus event fails the case just as a missing one does. It
    // also holds lines a case appends itself at the end, such as "mark" or "closed", to pin the
    // final state.
    std::vector<std::string> expected;
};

class Notify : public ControlsTest, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(Notify, RaisesOnlyForUserChangesAndSetters) {
    std::vector<std::string> log;
    // The fixture passes itself in because the table's functions are not members and reach the
    // root and the harness only through this reference.
    GetParam().run(*this, log);
    EXPECT_EQ(log, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Notify,
    ::testing::Values(
        NotifyCase{"Toggle",
                   [](ControlsTest& t, std::vector<std::string>& log) {
                       auto toggle = engine::UiFactory::CreateToggle("Toggle", t.Root(), "Like");
                       toggle->OnValueChanged().Subscribe([&](bool on) { log.push_back(on ? "on" : "off"); });
                       // Puts the toggle on silently, so the next call asks for the value it
                       // already has. If this form raised, the log would begin with an extra "on".
                       toggle->SetIsOnWithoutNotify(true);
                       toggle->SetIsOn(true);   // unchanged
                       toggle->SetIsOn(false);  // "off"
                       t.Harness().Click("Toggle");  // "on"
                       log.push_back(toggle->Checkmark()->Enabled() ? "mark" : "no mark");
                   },
                   {"off", "on", "mark"}},
        NotifyCase{"Slider",
                   [](ControlsTest& t, std::vector<std::string>& log) {
                       auto slider = engine::UiFactory::CreateSlider("Slider", t.Root(), {240, 48});
                       slider->SetMinValue(0.5f);
                       slider->SetMaxValue(2.5f);
                       // Subscribing after the range is set keeps any change caused by moving the
                       // limits out of the log. The numbers are logged with six decimals, as
                       // std::to_string writes them.
                       slider->OnValueChanged().Subscribe([&](float v) { log.push_back(std::to_string(v)); });
                       slider->SetValueWithoutNotify(1);
                       slider->SetValue(1);     // unchanged
                       slider->SetValue(9);     // clamped to 2.5
                       // Halfway between the limits: 0.5 + 0.5 * (2.5 - 0.5) = 1.5, a real change
                       // from the 2.5 left by the clamped set.
                       t.Harness().Click("Slider");  // the middle of the slide area
                   },
                   {"2.500000", "1.500000"}},
        NotifyCase{"InputField",
                   [](ControlsTest& t, std::vector<std::string>& log) {
                       auto field = engine::UiFactory::CreateInputField("Prompt", t.Root(), "Describe a world");
                       field->OnValueChanged().Subscribe([&](const std::string& s) { log.push_back(s); });
                       field->SetTextWithoutNotify("sea");
                       field->SetText("sea");  // unchanged
                       field->SetText("sky");
                       // The click gives the field focus, without which the keys below would not
                       // reach it. The expected "sky!" also shows that typing then starts at the
                       // end of the text.
                       t.Harness().Click("Prompt");
                       t.Harness().Type("!");
                       t.Harness().Key(engine::UiKey::Backspace);
                   },
                   {"sky", "sky!", "sky"}},
        NotifyCase{"Dropdown",
                   [](ControlsTest& t, std::vector<std::string>& log) {
                       auto dropdown = engine::UiFactory::CreateDropdown("Sort", t.Root(), {"Newest First", "Oldest First"});
                       dropdown->OnValueChanged().Subscribe([&](int v) { log.push_back(std::to_string(v)); });
                       dropdown->SetValueWithoutNotify(1);
                       dropdown->SetValue(1);  // unchanged
                       // The value is clamped before it is compared: with two options 7 becomes 1,
                       // the current value, so nothing is raised.
                       dropdown->SetValue(7);  // clamped to 1, unchanged
                       dropdown->SetValue(0);
                       t.Harness().Click("Sort");
                       // The list's items exist only once the click above has opened it, and they
                       // are found by a name made of the index and the option's text.
                       t.Harness().Click("Item 1: Oldest First");
                       log.push_back(dropdown->CaptionText()->Text());
                       log.push_back(dropdown->IsExpanded() ? "open" : "closed");
                   },
                   {"0", "1", "Oldest First", "closed"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ControlsTest, NonInteractableControlsIgnoreTheUserAndShowDisabled) {
    auto button = engine::UiFactory::CreateButton("Generate", Root(), "GENERATE");
    int clicks = 0;
    button->OnClick().Subscribe([&] { ++clicks; });
    auto& h = Harness();
    h.Click("Generate");
    EXPECT_EQ(clicks, 1);
    button->SetInteractable(false);
    h.Click("Generate");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button->CurrentSelectionState(), engine::SelectionState::Disabled);
    // A fading group above that forbids interaction has the same effect.
    button->SetInteractable(true);
    // The group sits on the root, an ancestor of the button, so it blocks the button although the
    // button's own flag was just set back to true. IsInteractable reports both together, and
    // lifting the group's ban is enough to let the next click count.
    auto group = Root().AddComponent<engine::CanvasGroup>();
    group->SetInteractable(false);
    h.Click("Generate");
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(button->IsInteractable());
    group->SetInteractable(true);
    h.Click("Generate");
    EXPECT_EQ(clicks, 2);
}

TEST_F(ControlsTest, ButtonStatesFollowThePointer) {
    auto button = engine::UiFactory::CreateButton("Button", Root(), "OK");
    auto& h = Harness();
    EXPECT_EQ(button->CurrentSelectionState(), engine::SelectionState::Normal);
    h.Hover("Button");
    EXPECT_EQ(button->CurrentSelectionState(), engine::SelectionState::Highlighted);
    h.Press();
    EXPECT_EQ(button->CurrentSelectionState(), engine::SelectionState::Pressed);
    EXPECT_EQ(button->TargetGraphic()->Tint(), button->Colors().pressed);
    h.Release();
    // The pointer has to leave the button before the check. The check rules out Highlighted alone,
    // so whichever other state the click leaves behind is accepted.
    h.MoveTo({1, 1});
    EXPECT_NE(button->CurrentSelectionState(), engine::SelectionState::Highlighted);
}

TEST_F(ControlsTest, InputFieldFocusTypingCaretAndKeyboard) {
    auto field = engine::UiFactory::CreateInputField("Prompt", Root(), "Describe", {280, 120},
                                                     engine::LineType::MultiLineNewline);
    auto* caret = field->TextViewport()->Transform().Find("Caret");
    // Stops the test here if the caret is missing, because the next line dereferences the pointer.
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(field->Caret(), caret->GameObject().GetComponent<engine::RectTransform>().Get());
    EXPECT_TRUE(field->Placeholder()->Enabled());

    auto& h = Harness();
    h.Click("Prompt");
    EXPECT_TRUE(field->IsFocused());
    EXPECT_TRUE(engine::ScreenKeyboard::IsVisible());
    EXPECT_TRUE(engine::ScreenKeyboard::IsMultiline());
    // The "é" takes two bytes in UTF-8, which the caret steps further down depend on.
    h.Type("héllo");
    h.Key(engine::UiKey::Enter);
    h.Type("w");
    EXPECT_EQ(field->Text(), "héllo\nw");
    EXPECT_FALSE(field->Placeholder()->Enabled());
    EXPECT_EQ(field->TextComponent()->Text(), "héllo\nw");
    // The caret sits on the second line, after the "w".
    float lineHeight = field->TextComponent()->CurrentLayout().lineHeight;
    auto textTop = field->TextComponent()->Rect().CanvasRect().Max().y;
    // Canvas y grows upwards, so the top of the second line is the top of the text less one line
    // height.
    EXPECT_NEAR(field->Caret()->CanvasRect().Max().y, textTop - lineHeight, 0.01);
    EXPECT_GT(field->Caret()->CanvasRect().x, field->TextComponent()->Rect().CanvasRect().x);
    // Left, then Backspace, removes the newline; a multi-byte letter goes as one.
    h.Key(engine::UiKey::Left);
    h.Key(engine::UiKey::Backspace);
    EXPECT_EQ(field->Text(), "héllow");
    // From the start, two steps right pass "h" and "é", and Backspace then removes the "é" whole.
    // A caret that moved by bytes would stop inside the letter and leave a broken string.
    h.Key(engine::UiKey::Home);
    h.Key(engine::UiKey::Right);
    h.Key(engine::UiKey::Right);
    h.Key(engine::UiKey::Backspace);
    EXPECT_EQ(field->Text(), "hllow");
    // A press elsewhere ends the edit and hides the keyboard.
    std::string ended;
    // Subscribed only now, so the text it receives comes from the click below and not from
    // anything earlier in the test.
    field->OnEndEdit().Subscribe([&](const std::string& text) { ended = text; });
    h.Click({2, 2});
    EXPECT_FALSE(field->IsFocused());
    EXPECT_EQ(ended, "hllow");
    EXPECT_FALSE(engine::ScreenKeyboard::IsVisible());
    h.Type("ignored");
    EXPECT_EQ(field->Text(), "hllow");
}

TEST_F(ControlsTest, SingleLineFieldSubmitsOnEnterAndRespectsItsLimit) {
    auto field = engine::UiFactory::CreateInputField("Search", Root(), "Search");
    field->SetCharacterLimit(4);
    std::vector<std::string> submitted;
    field->OnSubmit().Subscribe([&](const std::string& text) { submitted.push_back(text); });
    auto& h = Harness();
    h.Click("Search");
    // The newline is dropped and does not count towards the limit: "ab", "c" and "d" fill the four
    // places, and "e" and "f" are refused. It does not submit either, since the list below holds
    // just the one entry from the Enter key.
    h.Type("ab\ncdef");
    EXPECT_EQ(field->Text(), "abcd");
    h.Key(engine::UiKey::Enter);
    EXPECT_EQ(submitted, std::vector<std::string>{"abcd"});
    EXPECT_FALSE(field->IsFocused());
}

TEST_F(ControlsTest, DropdownBackdropClosesWithoutChoosing) {
    auto dropdown = engine::UiFactory::CreateDropdown("Origin", Root(), {"All", "Web UI"});
    int changes = 0;
    dropdown->OnValueChanged().Subscribe([&](int) { ++changes; });
    auto& h = Harness();
    h.Click("Origin");
    ASSERT_TRUE(dropdown->IsExpanded());
    // The open list hangs directly under the canvas and not under the dropdown, so the path starts
    // there.
    EXPECT_TRUE(engine::UiTestHarness::Find("Canvas/Dropdown List/Item 0: All"));
    // Lands beside the list, which closes it. The change count must stay at zero, since closing
    // this way is not a choice of the current option.
    h.Click({5, 5});
    EXPECT_FALSE(dropdown->IsExpanded());
    EXPECT_EQ(changes, 0);
}

}  // namespace
