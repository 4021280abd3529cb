// App scripts: reading lines, and running steps against a small live UI through injected input.

#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/app/script_runner.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/ui/button.hpp"
#include "engine/ui/slider.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/screen_keyboard.hpp"
#include "engine/ui/ui_factory.hpp"
#include "tests/engine/app/loop_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using engine::ScriptError;
using engine::ScriptRunner;
using engine::ScriptStep;
using engine::StepSignature;

// Only a ScriptError is turned into its message; another exception type escapes and fails the
// test. An action that throws nothing gives "", which matches none of the messages expected in the
// tables below.
std::string ErrorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ScriptError& error) {
        return error.what();
    }
    return "";
}

TEST(AppScriptText, TextsKeepTheirBlanksInQuotesAndLoseThemOtherwise) {
    struct Case {
        const char* rest;
        const char* text;
    } cases[] = {
        {"  hello world  ", "hello world"},
        {"\"   \"", "   "},
        {"\" a \\\"quoted\\\" \\\\ b \"", " a \"quoted\" \\ b "},
        {"\"\"", ""},
        {"say \"hi\"", "say \"hi\""},  // quotes inside an unquoted text are kept
        {"\"naïve café\"", "naïve café"},
    };
    // The input is printed on failure because the rows have no names. A text that opens with a
    // quote ends at its closing quote and unescapes \" and \\; another text just loses its outer
    // blanks.
    for (const auto& c : cases) EXPECT_EQ(engine::AppScript::ParseText(c.rest), c.text) << c.rest;
    EXPECT_THROW(engine::AppScript::ParseText("\"open"), ScriptError);
    // After the closing quote nothing but the end may follow, so an extra word is refused rather
    // than joined to the text.
    EXPECT_THROW(engine::AppScript::ParseText("\"closed\" extra"), ScriptError);
}

// A small live UI on a 400 x 800 screen: under the panel a button, an input field and a slider,
// and beside the panel an inactive button. The runner advances the loop itself through its frame
// callback, so a test only calls Run and then looks at the widgets.
class ScriptRunnerTest : public probe::LoopTest {
protected:
    void SetUp() override {
        LoopTest::SetUp();
        engine::Screen::SetSize(400, 800);
        // The callback reaches the runner through the member, so it may be called only once this
        // assignment is done. It notes whether input is being injected before each frame, and a
        // fixed step of 1/60 s keeps game time independent of the machine's speed.
        runner = std::make_unique<ScriptRunner>([this] {
            injectedFrames += runner->InjectingInput() ? 1 : 0;
            loop->RunFrame(1.0 / 60.0);
        });
        engine::BuildScope build;
        auto canvas = engine::UiFactory::CreateCanvas("Canvas");
        auto& root = canvas->GameObject();
        auto panel = engine::UiFactory::CreateRect("Panel", root, {400, 800});
        button = engine::UiFactory::CreateButton("OkButton", panel->GameObject(), "OK", {160, 48});
        // Anchored positions count y upwards from the middle, while scripts and dumps count it
        // downwards from the top: 200 here puts the button's centre at 400 - 200 = 200 from the
        // top.
        button->GetComponent<engine::RectTransform>()->SetAnchoredPosition({0, 200});
        button->OnClick().Subscribe([this] { ++clicks; });
        input = engine::UiFactory::CreateInputField("NameInput", panel->GameObject(), "Name", {300, 48});
        auto hidden = engine::UiFactory::CreateButton("HiddenButton", root, "Hidden", {100, 48});
        hidden->GetComponent<engine::RectTransform>()->SetAnchoredPosition({0, -200});
        // Inactive from the start, so the tests can check that it is neither tapped, found by its
        // text nor dumped until something activates it.
        hidden->GameObject().SetActive(false);
        hiddenButton = engine::RefTo(hidden->GameObject());
        slider = engine::UiFactory::CreateSlider("DepthSlider", panel->GameObject(), {200, 48});
        slider->GetComponent<engine::RectTransform>()->SetAnchoredPosition({0, -100});
    }
    // The runner goes first because its callback uses the loop and this fixture; the base fixture
    // is torn down last.
    void TearDown() override {
        runner.reset();
        engine::Screen::Reset();
        engine::ScreenKeyboard::Close();
        LoopTest::TearDown();
    }
    // The whole script is parsed before its first step runs, so a line that cannot be read stops
    // everything, even the good lines above it.
    void Run(const std::string& script) { runner->Run(runner->Parse(script)); }

    std::unique_ptr<ScriptRunner> runner;
    engine::Ref<engine::Button> button;
    engine::Ref<engine::InputField> input;
    engine::Ref<engine::GameObject> hiddenButton;
    engine::Ref<engine::Slider> slider;
    int clicks = 0;
    int injectedFrames = 0;
};

TEST_F(ScriptRunnerTest, LinesThatCannotBeReadNameTheirLineBeforeAnythingRuns) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"tap OkButton\nfly away",
         "line 2: \"fly away\": unknown step \"fly\" (the steps: drag, dump-ui, expect-text, frames, hover, key, "
         "screenshot, tap, tap-text, type, wait, wait-visible)"},
        {"# comment\n\ntap", "line 3: \"tap\": expects 1 word"},
        {"tap OkButton now", "line 1: \"tap OkButton now\": unexpected \"now\" at the end"},
        {"type NameInput", "line 1: \"type NameInput\": expects a text"},
        {"type NameInput \"open", "line 1: \"type NameInput \"open\": the quoted text has no closing quote"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorOf([&] { runner->Parse(c.script); }), c.message) << c.script;
    }
    // The first script has a valid tap before its bad line; no click shows that parsing alone does
    // not touch the UI.
    EXPECT_EQ(clicks, 0);
}

// A script file is read whole or refused: a folder opens like a file and reads as nothing, which
// would run as an empty script and pass.
TEST_F(ScriptRunnerTest, AScriptFileIsReadWholeOrRefusedNamingIt) {
    support::TempFolder folder("script-file");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before ParseFile opens it.
    std::ofstream(folder / "run.script") << "# two steps\ntap OkButton\n\nwait 0.01\n";
    std::filesystem::create_directory(folder / "steps");
    const auto steps = runner->ParseFile(folder / "run.script");
    ASSERT_EQ(steps.size(), 2u);
    // The comment and the blank line give no steps but still count: comment 1, tap 2, blank 3,
    // wait 4.
    EXPECT_EQ(steps[1].line, 4);
    EXPECT_EQ(steps[1].source, "wait 0.01");
    struct Case {
        const char* name;
        std::string message;
    } cases[] = {
        {"steps", "cannot read the script \"" + (folder / "steps").string() + "\": it is a folder"},
        {"missing.script", "cannot read the script \"" + (folder / "missing.script").string() + "\""},
    };
    for (const auto& c : cases) EXPECT_EQ(ErrorOf([&] { runner->ParseFile(folder / c.name); }), c.message);
    EXPECT_EQ(clicks, 0);
}

TEST_F(ScriptRunnerTest, StepsDriveTheUiThroughInjectedInput) {
    // The quoted text keeps its blanks, and Backspace then removes just the last one, which leaves
    // "  two  words". The final line names the button by its full path instead of its bare name.
    Run("frames 2\n"
        "tap OkButton\n"
        "tap-text OK\n"
        "type NameInput \"  two  words \"\n"
        "key Backspace\n"
        "expect-text NameInput \"  two  words\"\n"
        "expect-text Canvas/Panel/OkButton    OK   \n");  // unquoted: the outer blanks go
    // One click from tap, which finds the button by name, and one from tap-text, which finds it by
    // the text it shows.
    EXPECT_EQ(clicks, 2);
    EXPECT_EQ(input->Text(), "  two  words");
    EXPECT_TRUE(input->IsFocused());
    EXPECT_GT(injectedFrames, 0);
    // Injection must end with the run, though it was on during some of its frames.
    EXPECT_FALSE(runner->InjectingInput());
}

TEST_F(ScriptRunnerTest, ADragCountsPixelsFromTheTopLeft) {
    // The slider spans x 100..300 with its middle 100 below the screen's: y 500 from the top.
    ASSERT_EQ(slider->Value(), slider->MinValue());
    // The words are start x and y, end x and y, then seconds. Ending at 290 on a span of 100..300
    // is (290 - 100) / 200 = 0.95 of the way, hence the bound of 0.9.
    Run("drag 110 500 290 500 0.2");
    EXPECT_GT(slider->NormalizedValue(), 0.9f);
    Run("drag 290 500 200 500 0.1");
    EXPECT_NEAR(slider->NormalizedValue(), 0.5f, 0.05f);
    // A drag beside the slider (the same x, mirrored in y) leaves it alone.
    Run("drag 110 300 290 300 0.2");
    // Were y counted from the bottom, 300 would be the slider's own height (800 - 500) and this
    // drag would push the value towards 0.95.
    EXPECT_NEAR(slider->NormalizedValue(), 0.5f, 0.05f);
}

TEST_F(ScriptRunnerTest, AStepThatCannotBeDoneStopsTheRunNamingItsLine) {
    struct Case {
        const char* script;
        const char* message;
    } cases[] = {
        {"frames 1\ntap Nowhere", "line 2: \"tap Nowhere\": no object \"Nowhere\""},
        {"tap HiddenButton", "line 1: \"tap HiddenButton\": the object \"HiddenButton\" is not active"},
        {"tap-text Hidden", "line 1: \"tap-text Hidden\": no active, interactable object shows \"Hidden\""},
        {"expect-text OkButton KO", "line 1: \"expect-text OkButton KO\": \"OkButton\" shows \"OK\", not \"KO\""},
        {"wait-visible HiddenButton 0.05",
         "line 1: \"wait-visible HiddenButton 0.05\": timed out after 0.05 s waiting for \"HiddenButton\" to show"},
        {"frames -3", "line 1: \"frames -3\": \"-3\" is not a count"},
        {"wait 1e300", "line 1: \"wait 1e300\": \"1e300\" is not a number of seconds from 0 to 86400"},
        {"wait-visible HiddenButton 86401",
         "line 1: \"wait-visible HiddenButton 86401\": \"86401\" is not a number of seconds from 0 to 86400"},
        {"wait -1", "line 1: \"wait -1\": \"-1\" is not a number of seconds from 0 to 86400"},
        {"key Hyper", "line 1: \"key Hyper\": unknown key \"Hyper\""},
        {"screenshot shot.png", "line 1: \"screenshot shot.png\": this app takes no screenshots"},
    };
    for (const auto& c : cases) {
        // The rows share one runner and one UI, so a failed script must leave the runner able to
        // take the next one.
        EXPECT_EQ(ErrorOf([&] { Run(c.script); }), c.message) << c.script;
    }
    EXPECT_EQ(clicks, 0);
}

TEST_F(ScriptRunnerTest, ARegisteredStepRunsWithTheHelpersAndItsFailureNamesTheLine) {
    int shownAfter = -1;
    // The signature asks for one word, which Count(0) reads as a whole number. The lambda refers
    // to a local of this test, so the step may run only inside this body, although the runner
    // lives on until TearDown.
    runner->RegisterStep("show-hidden-after", {1}, [&](ScriptRunner& r, const ScriptStep& step) {
        int frames = step.Count(0);
        r.RunFrames(frames);
        hiddenButton->SetActive(true);
        shownAfter = frames;
    });
    // With an optional text, a bare "fail" is also accepted and reports "no reason". The step
    // throws only its own words; the runner puts the line number and the quoted line in front.
    runner->RegisterStep("fail", {0, StepSignature::Text::Optional}, [](ScriptRunner&, const ScriptStep& step) {
        throw ScriptError("asked to: " + step.text.value_or("no reason"));
    });
    // A built-in name cannot be replaced. This is a mistake of the caller, not of a script, so the
    // type is not ScriptError.
    EXPECT_THROW(runner->RegisterStep("tap", {1}, [](ScriptRunner&, const ScriptStep&) {}), std::invalid_argument);

    // Registration has to come before this call, since parsing refuses unknown step names. The tap
    // finds the button only because the first step has activated it.
    Run("show-hidden-after 3\nwait-visible HiddenButton 5\ntap-text Hidden");
    EXPECT_EQ(shownAfter, 3);
    EXPECT_EQ(ErrorOf([&] { Run("frames 1\nfail because"); }), "line 2: \"fail because\": asked to: because");
}

TEST_F(ScriptRunnerTest, DumpUiDescribesEveryActiveObjectAndTheRegisteredSections) {
    // A section appears under its own key at the top level of the dump, next to "objects".
    runner->AddDumpSection("generator", [] { return nlohmann::ordered_json{{"state", "Ready"}}; });
    // The describer is given each dumped object with its entry and may set fields in it; entries
    // it leaves alone, such as the input field's, keep their built-in kind.
    runner->AddObjectDescriber([](const engine::GameObject& object, nlohmann::ordered_json& entry) {
        if (object.Name() == "OkButton") entry["kind"] = "OkKind";
    });
    // The process id keeps test processes running at the same time from writing the same file.
    auto file = std::filesystem::temp_directory_path() / ("script_dump_" + std::to_string(::getpid()) + ".json");
    Run("type NameInput Ada\ndump-ui " + file.string());
    std::ifstream in(file);
    auto dump = nlohmann::json::parse(in);
    // Removed before the checks, because a failing ASSERT returns early and would leave it behind.
    std::filesystem::remove(file);

    EXPECT_EQ(dump["generator"]["state"], "Ready");
    // Both point into dump, so dump must not change while they are used. Null means the object was
    // not listed, which the ASSERT catches before they are dereferenced.
    const nlohmann::json* ok = nullptr;
    const nlohmann::json* name = nullptr;
    for (const auto& entry : dump["objects"]) {
        EXPECT_NE(entry["name"], "HiddenButton");
        if (entry["path"] == "Canvas/Panel/OkButton") ok = &entry;
        if (entry["name"] == "NameInput") name = &entry;
    }
    ASSERT_TRUE(ok && name);
    EXPECT_EQ((*ok)["kind"], "OkKind");
    EXPECT_EQ((*ok)["text"], "OK");
    EXPECT_EQ((*ok)["interactable"], true);
    // 160 x 48, centred 200 above the middle of a 400 x 800 screen; y counted from the top.
    EXPECT_EQ((*ok)["rect"], (nlohmann::json{{"x", 120}, {"y", 176}, {"width", 160}, {"height", 48}}));
    EXPECT_EQ((*name)["kind"], "InputField");
    EXPECT_EQ((*name)["text"], "Ada");
}

}  // namespace

namespace {

// A keyboard user's script: Tab to the field, type, Tab on, press with Return; dump-ui marks the
// focus. The button is above the field, the slider below it.
TEST_F(ScriptRunnerTest, KeyStepsWalkTheFocusAndDumpUiMarksIt) {
    auto file = std::filesystem::temp_directory_path() / ("script_focus_" + std::to_string(::getpid()) + ".json");
    Run("frames 2\n"
        "key Tab\nkey Return\n"              // the OK button, pressed
        "key Tab\n"                          // the field
        "key Shift+Tab\nkey Space\nkey Down\n"  // back to OK, pressed again, down to the field
        "dump-ui " + file.string() + "\n");
    std::ifstream in(file);
    auto dump = nlohmann::json::parse(in);
    std::filesystem::remove(file);
    // Return and Space each press the focused button once; moving the focus does not click.
    EXPECT_EQ(clicks, 2);
    std::vector<std::string> focused;
    // Entries without a "focused" key count as not focused. All marked names are collected, so a
    // second mark would fail the comparison as well as a missing one.
    for (const auto& entry : dump["objects"])
        if (entry.value("focused", false)) focused.push_back(entry["name"]);
    EXPECT_EQ(focused, std::vector<std::string>{"NameInput"});
    EXPECT_TRUE(input->IsFocused());
}

}  // namespace
