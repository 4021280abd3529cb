// The generator screen's prompt, generate button, counters, warnings, progress and popups, driven
// through the UI test harness against the reference service.

#include "tests/sdk/ui/screen_fixture.hpp"

namespace screentest {
namespace {

using vellacor::RuntimeGuiManager;

constexpr int kAnimeSky = 123;  // prompt limit 400, negative text limit 200
constexpr int kDuskPhotography = 103;  // no limits

class GeneratorScreenTest : public ScreenTest {};

// With no style chosen there is no limit to count against, so the counter is blank rather than
// "0/" something. The button can still be pressed in this state; the checks made on pressing it
// are tested further down.
TEST_F(GeneratorScreenTest, StartsWithTheCatalogueLoadedAndNothingChosen) {
    StartService();
    BuildReady();
    EXPECT_EQ(TextOf("SelectedStyleText"), "Select a Style");
    EXPECT_EQ(TextOf("GenerateButton"), "GENERATE");
    EXPECT_EQ(TextOf("PromptCharacterLimit"), "");
    EXPECT_TRUE(Interactable("GenerateButton"));
    EXPECT_TRUE(Interactable("PromptInput"));
    EXPECT_TRUE(Interactable("HistoryButton"));
    EXPECT_FALSE(Active("ErrorPopup"));
    EXPECT_FALSE(Active("HelloPopup"));
    EXPECT_FALSE(Active("StylePickerPanel"));
    EXPECT_FALSE(Active("PromptCharacterWarning"));
    // The picker holds the model 3 catalogue: two families and three single styles.
    auto picker = manager->GetLayout()._stylePickerPanel;
    ASSERT_TRUE(picker->CurrentStyleFamily());
    // The first comparison ties the picker to the generator's own list. The literal 5 keeps two
    // equally empty lists from passing. A family counts as one entry however many styles it holds,
    // so two families and three single styles make 5.
    EXPECT_EQ(picker->CurrentStyleFamily()->size(), generator->StyleFamilies().size());
    EXPECT_EQ(picker->CurrentStyleFamily()->size(), 5u);
}

TEST_F(GeneratorScreenTest, AStylePickedInThePickerIsShownAndCountsThePrompt) {
    StartService();
    BuildReady();
    Click("StyleButton");
    ASSERT_TRUE(Active("StylePickerPanel"));
    // The row is looked up by the text it shows, and that object is clicked directly instead of
    // going through the fixture's Click, which takes an object name or path.
    engine::GameObject* row = engine::ScriptUi::FindInteractableByText("Anime Sky");
    ASSERT_TRUE(row);
    harness->Click(*row);
    EXPECT_FALSE(Active("StylePickerPanel"));
    ASSERT_TRUE(generator->SelectedStyle());
    EXPECT_EQ(generator->SelectedStyle()->Id(), kAnimeSky);
    EXPECT_EQ(TextOf("SelectedStyleText"), "Anime Sky");
    // Lengths are UTF-16 code units: the emoji is two, the accented letter one.
    TypeInto("PromptInput", "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(generator->Prompt(), "caf\xC3\xA9 \xF0\x9F\x98\x80");
    // Three plain letters, one accented letter, one space and two units for the emoji make 7.
    // Counting UTF-8 bytes would give 10 and counting code points 6, so this string tells the
    // three ways of counting apart.
    EXPECT_EQ(TextOf("PromptCharacterLimit"), "7/400");
    EXPECT_EQ(TextOf("NegativeTextCharacterLimit"), "0/200");
}

TEST_F(GeneratorScreenTest, PromptLengthAgainstTheStyleLimit) {
    // Jobs spend 0.2 seconds in each running state, so a started generation is still running when
    // the loop below looks for Generating and CANCEL.
    StartService(0.2);
    BuildReady();
    struct Case {
        const char* name;
        int style;
        int length;
        // The expected "length/limit" text. A style without a limit leaves the part after the
        // slash empty, so 700 characters read "700/".
        const char* counter;
        engine::Color colour;
        // Whether pressing the button starts a generation; if not, the warning must appear and the
        // state must stay Ready.
        bool generates;
    } cases[] = {
        {"exactly the limit", kAnimeSky, 400, "400/400", RuntimeGuiManager::LimitColor, true},
        {"one over the limit", kAnimeSky, 401, "401/400", RuntimeGuiManager::LimitExceededColor, false},
        {"a style without a limit", kDuskPhotography, 700, "700/", RuntimeGuiManager::LimitColor, true},
    };
    // The cases share one screen and run in order. The second leaves its warning showing, and the
    // typing in the third has to hide it again for that case's check to hold.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        generator->SetSelectedStyle(StyleWithId(c.style));
        // The box still holds the previous case's text, so it is emptied first; otherwise the
        // second case would type 401 characters after 400 and count 801.
        ClearAndType("PromptInput", std::string(std::size_t(c.length), 'a'));
        EXPECT_EQ(TextOf("PromptCharacterLimit"), c.counter);
        EXPECT_EQ(ColorOf("PromptCharacterLimit"), c.colour);
        Click("GenerateButton");
        if (c.generates) {
            EXPECT_EQ(generator->CurrentState(), State::Generating);
            EXPECT_FALSE(Active("PromptCharacterWarning"));
            EXPECT_EQ(TextOf("GenerateButton"), "CANCEL");
            // The run must end before the next case, because while it lasts the button cancels
            // instead of generating.
            ASSERT_TRUE(RunUntil([&] { return generator->CurrentState() == State::Ready; }));
            EXPECT_EQ(generator->LastError(), "");
        } else {
            EXPECT_EQ(generator->CurrentState(), State::Ready);
            EXPECT_TRUE(Active("PromptCharacterWarning"));
            EXPECT_EQ(TextOf("PromptCharacterWarning"), "Prompt should be 400 characters or less");
        }
    }
}

TEST_F(GeneratorScreenTest, ChecksBeforeGeneratingStopWithTheirWarning) {
    // With stages this long, a generation started by mistake would still be running when the state
    // is checked.
    StartService(5);
    BuildReady();
    // An empty prompt: the warning, nothing sent.
    Click("GenerateButton");
    // Neither a prompt nor a style is set at this point, and the prompt warning is what has to
    // show.
    EXPECT_TRUE(Active("PromptCharacterWarning"));
    EXPECT_EQ(TextOf("PromptCharacterWarning"), "Prompt cannot be empty");
    // The next keystroke hides it.
    TypeInto("PromptInput", "a");
    EXPECT_FALSE(Active("PromptCharacterWarning"));
    // No style: the picker opens, with no warning.
    Click("GenerateButton");
    EXPECT_TRUE(Active("StylePickerPanel"));
    EXPECT_FALSE(Active("PromptCharacterWarning"));
    EXPECT_FALSE(Active("NegativeTextCharacterWarning"));
    Click("StylePickerPanel/DismissButton");
    EXPECT_FALSE(Active("StylePickerPanel"));
    EXPECT_FALSE(generator->SelectedStyle());

    // Negative text over its limit blocks even while it would not be sent.
    generator->SetSelectedStyle(StyleWithId(kAnimeSky));
    // The switch is turned on just to type the text, then off again below, so that the text is
    // over its limit, hidden and not to be sent when the button is pressed.
    Click("NegativeTextToggle");
    ASSERT_TRUE(generator->SendNegativeText());
    ClearAndType("NegativeTextInput", std::string(201, 'n'));
    EXPECT_EQ(TextOf("NegativeTextCharacterLimit"), "201/200");
    EXPECT_EQ(ColorOf("NegativeTextCharacterLimit"), RuntimeGuiManager::LimitExceededColor);
    Click("NegativeTextToggle");
    ASSERT_FALSE(generator->SendNegativeText());
    ASSERT_FALSE(Active("NegativeTextInput"));
    const int records = RecordCount();
    // RecordCount returns -1 when the service does not answer. Without this check, two failed
    // reads would compare equal below and pass as proof that nothing was sent.
    ASSERT_GE(records, 0);
    Click("GenerateButton");
    EXPECT_TRUE(Active("NegativeTextCharacterWarning"));
    EXPECT_EQ(TextOf("NegativeTextCharacterWarning"), "Negative text should be 200 characters or less");
    EXPECT_EQ(generator->CurrentState(), State::Ready);
    EXPECT_EQ(RecordCount(), records);  // nothing was sent
    // The text the warning speaks of is shown (its switch turned on), so that it can be mended.
    EXPECT_TRUE(Active("NegativeTextInput"));
    EXPECT_TRUE(generator->SendNegativeText());
    EXPECT_EQ(TextOf("NegativeTextCharacterLimit"), "201/200");
}

TEST_F(GeneratorScreenTest, EscapeClosesThePopupOnTopOneAtATimeAfterLeavingAField) {
    StartService();
    BuildReady();
    Click("StyleButton");
    ASSERT_TRUE(Active("StylePickerPanel"));
    Get("ErrorPopup").SetActive(true);  // as a failed request shows it, over the picker
    harness->Key(engine::UiKey::Escape);
    EXPECT_FALSE(Active("ErrorPopup"));
    EXPECT_TRUE(Active("StylePickerPanel"));
    harness->Key(engine::UiKey::Escape);
    EXPECT_FALSE(Active("StylePickerPanel"));
    EXPECT_FALSE(generator->SelectedStyle()) << "dismissed: nothing picked";
    harness->Key(engine::UiKey::Escape);  // nothing left to close
    EXPECT_TRUE(Active("PromptInput"));

    // Typing in a field, the first Escape leaves the field; only the next one closes.
    Click("PromptInput");
    // The popup is shown by SetActive and not by a click, so the prompt field keeps the focus it
    // has just been given.
    Get("ErrorPopup").SetActive(true);
    harness->Key(engine::UiKey::Escape);
    EXPECT_TRUE(Active("ErrorPopup"));
    harness->Key(engine::UiKey::Escape);
    EXPECT_FALSE(Active("ErrorPopup"));
}

// Three blanks are not an empty string, so the screen's own check lets them through and its
// warning stays hidden. The refusal comes from the generator and reaches the user in the error
// popup instead.
TEST_F(GeneratorScreenTest, APromptOfBlanksReachesTheGeneratorWhichRefusesIt) {
    StartService();
    BuildReady();
    generator->SetSelectedStyle(StyleWithId(kAnimeSky));
    TypeInto("PromptInput", "   ");
    Click("GenerateButton");
    EXPECT_FALSE(Active("PromptCharacterWarning"));
    // The refusal may take some frames to arrive, so the test waits for the popup instead of
    // checking straight after the click.
    ASSERT_TRUE(RunUntil([&] { return Active("ErrorPopup"); }));
    EXPECT_EQ(generator->LastError(), Generator::PromptEmptyText);
    EXPECT_EQ(TextOf("ErrorText"), Generator::PromptEmptyText);
    Click("ErrorCloseButton");
    EXPECT_FALSE(Active("ErrorPopup"));
}

TEST_F(GeneratorScreenTest, AnErrorWithMarkupIsShownWordForWord) {
    StartService();
    BuildReady();
    generator->SetError("Error generating skybox: <b>bad</b> <color=red>style</color>");
    harness->Step();
    ASSERT_TRUE(Active("ErrorPopup"));
    auto label = Get("ErrorText").GetComponent<engine::Label>();
    // ParsedText is read here, not Text as TextOf does, because the tags have to survive the
    // label's own parsing and appear as plain characters.
    EXPECT_EQ(label->ParsedText(), "Error generating skybox: <b>bad</b> <color=red>style</color>");
    generator->ClearError();
    EXPECT_FALSE(Active("ErrorPopup"));
}

TEST_F(GeneratorScreenTest, PressingTheButtonWhileGeneratingCancelsAndChecksNothingElse) {
    // Long stages keep the job running through all the checks made before the cancel.
    StartService(5);
    BuildReady();
    generator->SetSelectedStyle(StyleWithId(kAnimeSky));
    TypeInto("PromptInput", "sunset over the ocean");
    Click("GenerateButton");
    ASSERT_EQ(generator->CurrentState(), State::Generating);
    // While generating the prompt panel is locked and the button is the cancel button.
    EXPECT_FALSE(Interactable("PromptInput"));
    EXPECT_FALSE(Interactable("StyleButton"));
    EXPECT_TRUE(Interactable("GenerateButton"));
    EXPECT_TRUE(Interactable("HistoryButton"));
    // Even an over-long prompt does not stop the cancel.
    generator->SetPrompt(std::string(500, 'x'));
    harness->Step(2);  // the prompt box grows
    int readies = 0;
    // Subscribed before the click, so that the Ready reported by the cancel itself is counted as
    // the first of the two awaited below.
    auto counting = generator->OnStateChanged.Subscribe([&](State state) { readies += state == State::Ready; });
    Click("GenerateButton");
    EXPECT_EQ(generator->CurrentState(), State::Ready);
    EXPECT_FALSE(Active("PromptCharacterWarning"));
    EXPECT_EQ(TextOf("GenerateButton"), "GENERATE");
    EXPECT_TRUE(Interactable("PromptInput"));
    // The cancelled generation reports Ready once more when its requests have ended; a test that
    // stops before would leave them, and the generator they hold, behind.
    EXPECT_TRUE(RunUntil([&] { return readies >= 2; }));
    // The handler refers to the local counter, while the generator lives on into TearDown, so it
    // has to be removed before the test returns. The wait above uses EXPECT and not ASSERT, so
    // this line is reached even when the wait fails.
    generator->OnStateChanged.Unsubscribe(counting);
}

TEST_F(GeneratorScreenTest, AGenerationFillsTheProgressBarAndEndsReady) {
    StartService(0.3);
    BuildReady();
    generator->SetSelectedStyle(StyleWithId(kAnimeSky));
    TypeInto("PromptInput", "snowy mountain night");
    Click("GenerateButton");
    // The fill is drawn by moving the right anchor: 40 percent puts AnchorMax().x at 0.40, while
    // the left anchor stays at 0.
    auto bar = Get("ProgressBar").GetComponent<engine::RectTransform>();
    float highest = 0;
    ASSERT_TRUE(RunUntil([&] {
        highest = std::max(highest, bar->AnchorMax().x);
        // Compared on every poll, not just at the end. The tolerance of 0.011 is slightly more
        // than one percentage point.
        EXPECT_NEAR(bar->AnchorMax().x, std::clamp(generator->PercentageCompleted() / 100.0f, 0.0f, 1.0f), 0.011f);
        return generator->CurrentState() == State::Ready;
    }));
    // A bar and a percentage that both stayed at zero would satisfy the comparison above, so the
    // bar must also have moved at some time.
    EXPECT_GT(highest, 0.0f);
    EXPECT_EQ(generator->LastError(), "");
    EXPECT_FALSE(Active("ErrorPopup"));
    EXPECT_TRUE(generator->HasSkyboxMetadata());
    EXPECT_EQ(bar->AnchorMin().x, 0.0f);
}

TEST_F(GeneratorScreenTest, WithoutAValidKeyTheScreenIsLocked) {
    StartService();
    // Build is used instead of BuildReady, which would wait for a Ready state that a refused key
    // does not reach.
    Build("not-a-key");
    ASSERT_TRUE(RunUntil([&] { return Active("ErrorPopup"); })) << generator->LastError();
    EXPECT_EQ(generator->CurrentState(), State::NeedApiKey);
    EXPECT_EQ(TextOf("ErrorText"), Generator::ApiKeyErrorText);
    for (const char* name : {"GenerateButton", "HistoryButton", "PromptInput", "StyleButton", "NegativeTextToggle"}) {
        EXPECT_FALSE(Interactable(name)) << name;
    }
    Click("ErrorCloseButton");
    // The popup has been closed first, so the press meets the locked button with nothing on top.
    // Neither the prompt check nor the style check may react, although both prompt and style are
    // unset.
    Click("GenerateButton");
    EXPECT_FALSE(Active("StylePickerPanel"));
    EXPECT_FALSE(Active("PromptCharacterWarning"));
    EXPECT_EQ(generator->CurrentState(), State::NeedApiKey);
}

}  // namespace
}  // namespace screentest
