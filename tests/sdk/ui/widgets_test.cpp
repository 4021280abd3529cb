/*
 * Checks the small UI widgets by building each one on a canvas in code, driving it with simulated
 * clicks, hovers and frame steps, and reading back activity, colours, sizes and callback logs. A
 * base fixture supplies a 400 by 800 screen, a canvas and an input harness; derived fixtures add
 * the objects one widget needs, and parameterised ones run a table of rows through one test body.
 * Screen, time, scene and URL opener are process-wide state, so every test has to start from a
 * reset and leave one behind. Expected positions and sizes follow from the rectangles set here, so
 * moving a rectangle can invalidate the click points.
 */
#include <gtest/gtest.h>

#include "engine/app/frame_loop.hpp"
#include "engine/core/application.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/core/object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/ui/canvas_scaler.hpp"
#include "engine/ui/horizontal_or_vertical_layout_group.hpp"
#include "engine/ui/layout_rebuilder.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/screen_keyboard.hpp"
#include "engine/ui/ui_factory.hpp"
#include "engine/ui/ui_font.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "sdk/ui/aspect_layout_element.hpp"
#include "sdk/ui/dialog_box.hpp"
#include "sdk/ui/disabled_color.hpp"
#include "sdk/ui/dpi_fixer.hpp"
#include "sdk/ui/hide_after_click.hpp"
#include "sdk/ui/hoverable.hpp"
#include "sdk/ui/input_field_resizer.hpp"
#include "sdk/ui/multi_toggle.hpp"
#include "sdk/ui/open_hyperlink.hpp"
#include "sdk/ui/popup_button.hpp"

using engine::GameObject;
using engine::Ref;
using engine::UiFactory;
using engine::UiTestHarness;

namespace {

class WidgetsTest : public ::testing::Test {
protected:
    // The scene reset comes first because it would otherwise discard the canvas made below. The
    // harness brings the event system with it, which is why one test destroys it to run without
    // any.
    void SetUp() override {
        engine::SceneManager::Reset();
        engine::Time::Reset();
        engine::Screen::SetSize(400, 800);
        canvas = UiFactory::CreateCanvas("Canvas");
        harness = std::make_unique<UiTestHarness>();
    }
    // The harness goes before the scene it acts on. Clearing the URL opener matters because a test
    // installs a lambda that captures a local vector by reference, which would dangle once the
    // test body has returned. Input is not reset here, so a test that injects into it directly has
    // to do that itself.
    void TearDown() override {
        harness.reset();
        engine::SceneManager::Reset();
        engine::Screen::Reset();
        engine::ScreenKeyboard::Close();
        engine::Application::SetUrlOpener(nullptr);
    }
    GameObject& Root() { return canvas->GameObject(); }
    // Anchors and pivot all sit at the parent's lower left corner, so x and y give the rectangle's
    // lower left corner within its parent and w and h its size. For direct children of the canvas
    // the numbers can be compared with click positions.
    static void Place(engine::RectTransform& rect, float x, float y, float w, float h) {
        rect.SetAnchors({0, 0}, {0, 0});
        rect.SetPivot({0, 0});
        rect.SetAnchoredPosition({x, y});
        rect.SetSizeDelta({w, h});
    }

    Ref<engine::Canvas> canvas;
    std::unique_ptr<UiTestHarness> harness;
};

// --- DialogBox ---

class DialogBoxTest : public WidgetsTest {
protected:
    // Runs the base set-up first, since the panels need the canvas. The dialog ends up hidden, so
    // a test that sees it active knows that its own ShowDialog call did it.
    void SetUp() override {
        WidgetsTest::SetUp();
        scrim = engine::RefTo(UiFactory::CreatePanel("Scrim", Root(), {400, 800}, {0, 0, 0, 0.6f})->GameObject());
        auto panel = UiFactory::CreatePanel("Dialog", Root(), {300, 200}, engine::Color::White());
        dialog = panel->GameObject().AddComponent<vellacor::DialogBox>();
        auto headline = UiFactory::CreateLabel("Headline", panel->GameObject(), "");
        auto body = UiFactory::CreateLabel("Body", panel->GameObject(), "");
        auto confirm = UiFactory::CreateButton("Confirm", panel->GameObject(), "Delete");
        Place(*confirm->GetComponent<engine::RectTransform>(), 160, 10, 120, 48);
        auto cancel = UiFactory::CreateButton("Cancel", panel->GameObject(), "Cancel");
        Place(*cancel->GetComponent<engine::RectTransform>(), 20, 10, 120, 48);
        dialog->SetHeadlineText(headline);
        dialog->SetBodyText(body);
        dialog->SetConfirmButton(confirm);
        dialog->SetCancelButton(cancel);
        dialog->SetScrim(scrim);
        dialog->HideDialog();
    }
    Ref<GameObject> scrim;
    Ref<vellacor::DialogBox> dialog;
    // Collects callback names in call order; it is not cleared within a test, so later
    // expectations include earlier entries.
    std::vector<std::string> log;
};

TEST_F(DialogBoxTest, ShowsWrapsTheHeadlineAndRunsConfirmThenHides) {
    dialog->ShowDialog("Are you absolutely sure?", "Body <b>as is</b>", [&] { log.push_back("confirm"); },
                       [&] { log.push_back("cancel"); });
    EXPECT_TRUE(scrim->ActiveSelf());
    EXPECT_TRUE(dialog->GameObject().ActiveSelf());
    // The headline is wrapped in a weight tag while the body passes through with its own markup
    // untouched.
    EXPECT_EQ(dialog->HeadlineText()->Text(), "<font-weight=\"500\">Are you absolutely sure?</font-weight>");
    EXPECT_EQ(dialog->BodyText()->Text(), "Body <b>as is</b>");
    EXPECT_TRUE(dialog->CancelButton()->GameObject().ActiveSelf());
    harness->Click("Confirm");
    EXPECT_EQ(log, std::vector<std::string>{"confirm"});
    EXPECT_FALSE(scrim->ActiveSelf());
    EXPECT_FALSE(dialog->GameObject().ActiveSelf());
    // Both buttons lose their listeners once the dialog has closed, including the cancel button
    // that was not clicked, so no handler of this caller survives into the next showing.
    EXPECT_TRUE(dialog->ConfirmButton()->OnClick().Empty());
    EXPECT_TRUE(dialog->CancelButton()->OnClick().Empty());
}

// A second ShowDialog without a hide in between must replace the handlers instead of adding to
// them; otherwise one click would log both callers. The first pair of calls tests this through
// Cancel, the second through Confirm.
TEST_F(DialogBoxTest, ShowingTwiceKeepsOnlyTheSecondCallersHandlers) {
    dialog->ShowDialog("First", "", [&] { log.push_back("first confirm"); }, [&] { log.push_back("first cancel"); });
    dialog->ShowDialog("Second", "", [&] { log.push_back("second confirm"); }, [&] { log.push_back("second cancel"); });
    harness->Click("Cancel");
    EXPECT_EQ(log, std::vector<std::string>{"second cancel"});
    // No cancel action is passed this time, so only the confirm handlers are at stake.
    dialog->ShowDialog("First", "", [&] { log.push_back("first confirm"); });
    dialog->ShowDialog("Second", "", [&] { log.push_back("second confirm"); });
    harness->Click("Confirm");
    EXPECT_EQ(log, (std::vector<std::string>{"second cancel", "second confirm"}));
}

TEST_F(DialogBoxTest, WithoutCancelActionThereIsNoCancelButtonAndConfirmIsRequired) {
    dialog->ShowDialog("Sure?", "", [&] { log.push_back("confirm"); });
    EXPECT_FALSE(dialog->CancelButton()->GameObject().ActiveSelf());
    // An empty confirm function is rejected with an exception at the call, not at the later click.
    EXPECT_THROW(dialog->ShowDialog("Sure?", "", {}), std::invalid_argument);
}

// --- MultiToggle ---

class MultiToggleTest : public WidgetsTest {
protected:
    // The switch is already active when the component is added, so the object lists are filled
    // only afterwards and UpdateVisualState has to align them by hand. The log is subscribed last
    // and records only what the test itself triggers.
    Ref<vellacor::MultiToggle> Make(bool canOnlyTurnOn) {
        auto image = UiFactory::CreatePanel("Switch", Root(), {100, 48}, engine::Color::White());
        onObject = GameObject::Create("On", &Root());
        offObject = GameObject::Create("Off", &Root());
        auto toggle = image->GameObject().AddComponent<vellacor::MultiToggle>();
        toggle->OnObjects = {onObject};
        toggle->OffObjects = {offObject};
        toggle->SetCanOnlyTurnOn(canOnlyTurnOn);
        toggle->UpdateVisualState();
        toggle->OnValueChanged.Subscribe([this](bool on) { log.push_back(on ? "changed on" : "changed off"); });
        toggle->OnTurnedOn.Subscribe([this] { log.push_back("turned on"); });
        return toggle;
    }
    Ref<GameObject> onObject, offObject;
    std::vector<std::string> log;
};

TEST_F(MultiToggleTest, SameValueRaisesNothingAndObjectsFollowTheValue) {
    auto toggle = Make(false);
    EXPECT_FALSE(onObject->ActiveSelf());
    EXPECT_TRUE(offObject->ActiveSelf());
    toggle->SetIsOn(false);
    EXPECT_TRUE(log.empty());
    toggle->SetIsOn(true);
    // The general change event comes before the specific one. Turning off adds only "changed off",
    // as OnTurnedOn is not raised for it.
    EXPECT_EQ(log, (std::vector<std::string>{"changed on", "turned on"}));
    EXPECT_TRUE(onObject->ActiveSelf());
    EXPECT_FALSE(offObject->ActiveSelf());
    harness->Click("Switch");
    EXPECT_FALSE(toggle->IsOn());
    EXPECT_EQ(log.back(), "changed off");
}

// With the turn-on-only setting the second click leaves both value and log alone. Toggle ignores
// that setting and switches off. That makes the last check meaningful: the switch is off, so a
// click that got through would turn it on.
TEST_F(MultiToggleTest, RadioStyleTurnsOnOnceAndASecondClickChangesNothing) {
    auto toggle = Make(true);
    harness->Click("Switch");
    harness->Click("Switch");
    EXPECT_TRUE(toggle->IsOn());
    EXPECT_EQ(log, (std::vector<std::string>{"changed on", "turned on"}));
    toggle->Toggle();  // flips regardless
    EXPECT_FALSE(toggle->IsOn());
    toggle->SetInteractable(false);
    harness->Click("Switch");
    EXPECT_FALSE(toggle->IsOn());
}

TEST_F(MultiToggleTest, CreationAlignsTheObjectsWithoutEvents) {
    auto image = UiFactory::CreatePanel("Switch", Root(), {100, 48}, engine::Color::White());
    auto on = GameObject::Create("On", &Root());
    // Deactivating before the component is added delays its awakening until the list and the
    // subscriber are in place. An event raised during awakening would therefore be noticed.
    image->GameObject().SetActive(false);
    auto toggle = image->GameObject().AddComponent<vellacor::MultiToggle>();
    toggle->OnObjects = {on};
    bool raised = false;
    toggle->OnValueChanged.Subscribe([&](bool) { raised = true; });
    image->GameObject().SetActive(true);  // awakes here
    EXPECT_FALSE(on->ActiveSelf());
    EXPECT_FALSE(raised);
}

// --- DisabledColor ---

struct DisabledCase {
    const char* name;
    // Which graphics the object gets before the component under test is added.
    bool label, image;
    engine::Color enabled;  // expected remembered colour
};

class DisabledColorTable : public WidgetsTest, public ::testing::WithParamInterface<DisabledCase> {};

// The graphics get their colours before DisabledColor is added, because the remembered colour is
// read straight afterwards with no frame in between. The row without graphics also checks that the
// colour calls work with nothing to paint.
TEST_P(DisabledColorTable, GreysWhileDisabledAndRestores) {
    const auto& c = GetParam();
    auto object = GameObject::Create("Item", &Root());
    object->AddComponent<engine::RectTransform>();
    Ref<engine::Label> label;
    Ref<engine::Image> image;
    if (c.image) (image = object->AddComponent<engine::Image>())->SetColor({0, 0, 1, 1});
    if (c.label) (label = object->AddComponent<engine::Label>())->SetColor({1, 0, 0, 1});
    auto disabled = object->AddComponent<vellacor::DisabledColor>();
    EXPECT_EQ(disabled->EnabledColor(), c.enabled);
    disabled->SetDisabled(true);
    if (label) {
        EXPECT_EQ(label->Color(), (engine::Color{0.5f, 0.5f, 0.5f, 1}));
    }
    if (image) {
        EXPECT_EQ(image->Color(), (engine::Color{0.5f, 0.5f, 0.5f, 1}));
    }
    // A colour set while disabled is painted at once but does not replace the remembered one, as
    // the restore below shows.
    disabled->SetColor({0.2f, 0.2f, 0.2f, 1});
    if (label) {
        EXPECT_EQ(label->Color(), (engine::Color{0.2f, 0.2f, 0.2f, 1}));
    }
    disabled->SetDisabled(false);
    if (label) {
        EXPECT_EQ(label->Color(), c.enabled);
    }
    // One colour is remembered for both graphics: in the LabelWins row the image starts blue and
    // comes back red, the label's colour.
    if (image) {
        EXPECT_EQ(image->Color(), c.enabled);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DisabledColorTable,
                         ::testing::Values(DisabledCase{"LabelWins", true, true, {1, 0, 0, 1}},
                                           DisabledCase{"ImageOnly", false, true, {0, 0, 1, 1}},
                                           DisabledCase{"NeitherIsWhite", false, false, {1, 1, 1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Hoverable ---

TEST_F(WidgetsTest, HoverableReportsEnterAndExitInOrder) {
    auto tab = UiFactory::CreateButton("Create", Root(), "Create");
    auto hoverable = tab->GameObject().AddComponent<vellacor::Hoverable>();
    std::vector<std::string> log;
    hoverable->OnHoverChanged.Subscribe([&](bool h) { log.push_back(h ? "changed true" : "changed false"); });
    hoverable->OnHover.Subscribe([&] { log.push_back("hover"); });
    hoverable->OnUnhover.Subscribe([&] { log.push_back("unhover"); });
    // The pointer goes to the button's text child, so entering a descendant has to count as
    // hovering the button itself.
    harness->Hover("Canvas/Create/Text");
    EXPECT_TRUE(hoverable->IsHovered());
    harness->MoveTo({1, 1});
    EXPECT_FALSE(hoverable->IsHovered());
    EXPECT_EQ(log, (std::vector<std::string>{"changed true", "hover", "changed false", "unhover"}));
}

// --- PopupButton and HideAfterClick ---

class PopupTest : public WidgetsTest {
protected:
    // The opener covers x 0 to 100, y 0 to 48, and the menu x 150 to 350, y 300 to 500. So a click
    // at (250, 400) hits the middle of the menu, while (390, 790) and the opener itself are
    // outside it. The menu starts inactive, and its watcher comes into play only when it is
    // opened.
    void SetUp() override {
        WidgetsTest::SetUp();
        auto image = UiFactory::CreatePanel("Options", Root(), {100, 48}, engine::Color::White());
        Place(*image->GetComponent<engine::RectTransform>(), 0, 0, 100, 48);
        opener = image->GameObject().AddComponent<vellacor::PopupButton>();
        auto menu = UiFactory::CreatePanel("Menu", Root(), {200, 200}, engine::Color::White());
        Place(*menu->GetComponent<engine::RectTransform>(), 150, 300, 200, 200);
        popup = engine::RefTo(menu->GameObject());
        hide = popup->AddComponent<vellacor::HideAfterClick>();
        popup->SetActive(false);
        opener->Popup = popup;
    }
    Ref<vellacor::PopupButton> opener;
    Ref<GameObject> popup;
    Ref<vellacor::HideAfterClick> hide;
};

// The click that opens the menu also ends outside it, so its release could be taken for a click
// elsewhere. The extra steps make sure that the menu does not close a few frames late either.
TEST_F(PopupTest, OpeningClickDoesNotCloseItEvenWhenReleasedOutside) {
    harness->Click("Options");  // released outside the menu
    EXPECT_TRUE(popup->ActiveSelf());
    harness->Step(3);
    EXPECT_TRUE(popup->ActiveSelf());
    harness->Click({250, 400});  // inside: ignored
    harness->Step(2);
    EXPECT_TRUE(popup->ActiveSelf());
    harness->Click({390, 790});  // outside: closes at the end of that frame
    EXPECT_FALSE(popup->ActiveSelf());
}

// With the flag off, the same click in the middle of the menu that is ignored by default closes
// it.
TEST_F(PopupTest, ReleaseInsideClosesWhenInsideClicksCount) {
    hide->SetIgnoreClicksInsideRect(false);
    harness->Click("Options");
    harness->Click({250, 400});
    EXPECT_FALSE(popup->ActiveSelf());
}

TEST_F(PopupTest, PopupButtonTogglesRegardlessOfInteractable) {
    opener->SetInteractable(false);
    opener->TogglePopup();
    EXPECT_TRUE(popup->ActiveSelf());
    harness->Step(2);
    // The opener lies outside the menu, so this click is a toggle and an outside click at once.
    // The two must not cancel out, with one closing the menu and the other opening it again.
    harness->Click("Options");  // closes (toggle), and the watcher stops with it
    EXPECT_FALSE(popup->ActiveSelf());
}

TEST_F(WidgetsTest, HideAfterClickReadsTheInputWhenThereIsNoEventSystem) {
    harness.reset();  // and with it the only event system
    ASSERT_EQ(engine::EventSystem::Current(), nullptr);
    engine::Input::Reset();
    engine::FrameLoop loop;
    // The loop starts each input frame through this hook. The helper below injects a button state
    // and then steps once, so every call is one frame with that state.
    loop.SetInputHook([] { engine::Input::BeginFrame(1.0f / 60.0f); });
    auto pointer = [&](glm::vec2 at, bool pressed) {
        engine::Input::InjectMouseButton(0, pressed, at);
        loop.Step(1);
    };
    auto menu = UiFactory::CreatePanel("Menu", Root(), {200, 200}, engine::Color::White());
    Place(*menu->GetComponent<engine::RectTransform>(), 150, 300, 200, 200);
    // Inactive before the component is added, so the watcher starts only with the activation
    // below, between the press and the release of the opening click.
    menu->GameObject().SetActive(false);
    menu->GameObject().AddComponent<vellacor::HideAfterClick>();

    pointer({10, 10}, true);  // the opening click, released outside
    menu->GameObject().SetActive(true);
    pointer({10, 10}, false);
    loop.Step(2);
    EXPECT_TRUE(menu->GameObject().ActiveSelf());
    pointer({250, 400}, true);  // inside: ignored
    pointer({250, 400}, false);
    loop.Step(1);
    EXPECT_TRUE(menu->GameObject().ActiveSelf());
    pointer({390, 790}, true);  // outside: closes
    pointer({390, 790}, false);
    EXPECT_FALSE(menu->GameObject().ActiveSelf());
    // The base TearDown leaves Input alone, so injected state would otherwise reach the next test.
    engine::Input::Reset();
}

// --- InputFieldResizer ---

TEST_F(WidgetsTest, PromptBoxGrowsWithTextAndKeepsOneLineWhenEmpty) {
    auto field = UiFactory::CreateInputField("Prompt", Root(), "Describe", {240, 60}, engine::LineType::MultiLineNewline);
    auto resizer = field->GameObject().AddComponent<vellacor::InputFieldResizer>();
    // Height of one line, from which the padding follows: if a line were 20 high, the padding
    // would be 60 - 20 = 40. An empty field is then one line plus padding, the original 60.
    float line = field->TextComponent()->GetPreferredValues("A", 200).y;
    EXPECT_NEAR(resizer->Padding(), 60 - line, 1e-3);
    auto& rect = *field->GetComponent<engine::RectTransform>();
    harness->Step(2);
    EXPECT_NEAR(rect.CanvasRect().height, line + resizer->Padding(), 1e-3);

    field->SetText("a long prompt about a city at night with rain on neon streets and boats");
    harness->Step(2);
    float grown = rect.CanvasRect().height;
    EXPECT_NEAR(grown, field->TextComponent()->PreferredHeight() + resizer->Padding(), 1e-3);
    // More than one extra line: with the 20 high line, three lines give 60 + 40 = 100, above the
    // bound of 80, while two would only reach it.
    EXPECT_GT(grown, 60 + line);
    // The caret moved with the text's anchored position.
    field->SetText("");
    harness->Step(2);
    EXPECT_NEAR(rect.CanvasRect().height, 60, 1e-3);
}

TEST_F(WidgetsTest, AdjustHeightMovesTheCaretByTheTextsDisplacement) {
    auto field = UiFactory::CreateInputField("Prompt", Root(), "", {240, 60}, engine::LineType::MultiLineNewline);
    auto resizer = field->GameObject().AddComponent<vellacor::InputFieldResizer>();
    auto& text = field->TextComponent()->Rect();
    text.SetAnchoredPosition({3, -7});  // something moved the text
    auto* caret = field->Caret();
    caret->SetAnchoredPosition({10, -5});
    // The text is set without a notification and no frame is stepped, so the explicit AdjustHeight
    // call is what gets measured.
    field->SetTextWithoutNotify("line\nline\nline");
    resizer->AdjustHeight();
    EXPECT_EQ(text.OffsetMin(), glm::vec2(0, 0));
    EXPECT_EQ(text.OffsetMax(), glm::vec2(0, 0));
    // Zero offsets put the text back in place from (3, -7), and the caret has to move by the same
    // amount. If the text ends at (0, 0), the displacement is (-3, 7) and the caret goes from (10,
    // -5) to (7, 2).
    glm::vec2 displacement = text.AnchoredPosition() - glm::vec2(3, -7);
    EXPECT_EQ(caret->AnchoredPosition(), glm::vec2(10, -5) + displacement);
}

// --- AspectLayoutElement ---

TEST_F(WidgetsTest, AspectElementHeightFollowsTheWidthSetByTheGroup) {
    auto column = UiFactory::CreateRect("Column", Root(), {300, 600});
    auto group = column->GameObject().AddComponent<engine::VerticalLayoutGroup>();
    group->SetChildForceExpand(true, false);
    auto image = UiFactory::CreateRawImage("Remix", column->GameObject(), {10, 10});
    auto aspect = image->GameObject().AddComponent<vellacor::AspectLayoutElement>();
    aspect->heightToWidth(0.5f);
    aspect->SetMinWidth(40);
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(*column);
    auto r = image->GetComponent<engine::RectTransform>()->CanvasRect();
    EXPECT_FLOAT_EQ(r.width, 300);
    EXPECT_FLOAT_EQ(r.height, 150);
    EXPECT_FLOAT_EQ(aspect->MinHeight(), 20);
    EXPECT_FLOAT_EQ(aspect->FlexibleHeight(), 0);
    EXPECT_FLOAT_EQ(aspect->PreferredWidth(), -1);
    EXPECT_EQ(aspect->LayoutPriority(), 1);
}

// --- DpiFixer ---

struct DpiCase {
    const char* name;
    float dpi;
    float scale;
};

class DpiTable : public WidgetsTest, public ::testing::WithParamInterface<DpiCase> {};

// The density is set before the component is added, so the first step already has to apply it.
// FixDpi is then called directly to show that it does not throw for any row, the non-finite ones
// included.
TEST_P(DpiTable, ScalesByDensityOver96) {
    Root().GetComponent<engine::CanvasScaler>()->SetScaleFactor(3);  // a value no row expects
    engine::Screen::SetDpi(GetParam().dpi);
    auto fixer = Root().AddComponent<vellacor::DpiFixer>();
    harness->Step();
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), GetParam().scale);
    EXPECT_NO_THROW(fixer->FixDpi());
}

// The scale is the density divided by 96, so 480 gives 5. Densities below one and non-finite ones
// fall back to 1, whereas exactly 1 is still divided.
INSTANTIATE_TEST_SUITE_P(Table, DpiTable,
                         ::testing::Values(DpiCase{"Zero", 0, 1}, DpiCase{"BelowOne", 0.5f, 1}, DpiCase{"One", 1, 1 / 96.0f},
                                           DpiCase{"Desktop", 96, 1}, DpiCase{"Phone", 480, 5},
                                           DpiCase{"NotANumber", NAN, 1}, DpiCase{"Infinite", INFINITY, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

// The change to 288 must wait for the next check: after 30 frames of 1/60 s, half a second, the
// scale is still 192 / 96 = 2. Another 40 frames bring the total to about 1.17 s, past the
// one-second mark, and the scale becomes 288 / 96 = 3.
TEST_F(WidgetsTest, DpiFixerFollowsTheScreenEverySecond) {
    engine::Screen::SetDpi(192);
    Root().AddComponent<vellacor::DpiFixer>();
    harness->Step();
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 2);
    engine::Screen::SetDpi(288);
    harness->Step(30, 1.0 / 60);
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 2);
    harness->Step(40, 1.0 / 60);
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 3);
}

// --- OpenHyperlink ---

TEST_F(WidgetsTest, ClickOnALinkOpensItAndElsewhereNothing) {
    std::vector<std::string> opened;
    engine::Application::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    auto label = UiFactory::CreateLabel("Terms", Root(), "Read <link=\"https://docs.example/terms\">the terms</link>",
                                        {400, 40}, 20);
    label->SetRaycastTarget(true);
    Place(*label->GetComponent<engine::RectTransform>(), 0, 100, 400, 40);
    label->GameObject().AddComponent<vellacor::OpenHyperlink>();
    // The label starts at x 0, so the width of the plain text before the link, measured at the
    // label's font size of 20, is also where the link begins. Ten units further lands on the link,
    // while x 2 lands on the plain text.
    float before = engine::UiFont::MeasureWidth(engine::UiFont::Face(400), "Read ", 20);
    harness->Click({before + 10, 130});
    harness->Click({2, 130});
    EXPECT_EQ(opened, std::vector<std::string>{"https://docs.example/terms"});
}

}  // namespace
