#pragma once
// Runs an app script (see app_script.hpp) against the live UI, step after step, through the same
// input injection the UI test harness uses: pointer frames, touches, text and keys handed to the
// EventSystem, never calls into handlers. A step that cannot be done (no such active object, a
// time-out, a failed expectation) ends the run with a ScriptError naming the line and the step.
//
// Built-in steps (NAME is a name or path as in app_script_ui.hpp; TEXT as in app_script.hpp;
// pixel coordinates from the top left of the screen):
//   tap NAME                  a touch down and up at the centre of the object
//   tap-text TEXT             tap the first active, interactable object showing TEXT
//   type NAME TEXT            tap NAME to focus it, type TEXT (UTF-8) in one frame, let two
//                             frames pass (a prompt box grows, the layout follows)
//   key KEY                   Return (Enter), Space, Escape, Tab, Shift+Tab, Up, Down, Left,
//                             Right, Backspace, Delete, Home or End
//   hover NAME                move the pointer to the centre of the object
//   drag X0 Y0 X1 Y1 SECONDS  press at (X0, Y0), move to (X1, Y1) over SECONDS, release
//   wait SECONDS              let real time pass, frames running
//   frames N                  run N frames
//   wait-visible NAME SECONDS until NAME is active
//   screenshot FILE           the host's picture of the current frame, as PNG
//   dump-ui FILE              DumpUi() as JSON
//   expect-text NAME TEXT     the text NAME shows is TEXT
//
// Extending it: a module adds its own verbs with RegisterStep before the script is parsed, and
// its own parts of `dump-ui` with AddDumpSection / AddObjectDescriber. A handler receives the
// runner (for the helpers below: frames, waits, the harness, object lookup) and the parsed step,
// and reports failure by throwing ScriptError with the reason alone; the runner adds the line.
// For instance:
//
//   runner.RegisterStep("hold", {.words = 2}, [](ScriptRunner& r, const ScriptStep& step) {
//       auto& car = FindCar(step.words[0]);
//       r.WaitSeconds(step.Seconds(1), [&] { car.Press(); });
//   });
//
// Frames: the host gives a frame function that runs one frame of its loop in real time (input,
// update, render, paced as the host paces frames). While a step injects input, InjectingInput()
// is true and the EventSystem holds the injected frame; a host feeding it from the device must
// leave such a frame alone (the FrameComposer's input step does: a pending frame wins).

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/app/app_script.hpp"
#include "engine/app/app_script_ui.hpp"
#include "engine/ui/ui_test_harness.hpp"

namespace engine {

class ScriptRunner {
public:
    using FrameFunction = std::function<void()>;
    using StepHandler = std::function<void(ScriptRunner& runner, const ScriptStep& step)>;
    using DumpSection = std::function<nlohmann::ordered_json()>;
    // Writes a PNG of what the screen shows now; throws on failure.
    using ScreenshotFunction = std::function<void(const std::filesystem::path& file)>;

    explicit ScriptRunner(FrameFunction frame);
    ~ScriptRunner();
    ScriptRunner(const ScriptRunner&) = delete;
    ScriptRunner& operator=(const ScriptRunner&) = delete;

    // Adds a verb. Throws std::invalid_argument when the verb is taken.
    void RegisterStep(std::string verb, StepSignature signature, StepHandler handler);
    // Adds `key: section()` beside "objects" in the dump (a later section of the same key wins).
    void AddDumpSection(std::string key, DumpSection section);
    void AddObjectDescriber(ScriptUi::ObjectDescriber describer);
    void SetScreenshot(ScreenshotFunction screenshot) { screenshot_ = std::move(screenshot); }

    // Throws ScriptError on the first line that cannot be read.
    std::vector<ScriptStep> Parse(std::string_view text) const;
    std::vector<ScriptStep> ParseFile(const std::filesystem::path& file) const;
    // Runs the steps in order; throws ScriptError on the first that cannot be done.
    void Run(const std::vector<ScriptStep>& steps);

    // ---- For step handlers ----
    // The harness that injects this runner's input (made on first use: the scene's EventSystem
    // must exist by then, or the harness makes one).
    UiTestHarness& Harness();
    bool InjectingInput() const { return injecting_; }
    void RunFrames(int frames);
    // Runs frames until `done()` holds; throws ScriptError "timed out after S s waiting for WHAT".
    void WaitUntil(const std::function<bool()>& done, double seconds, std::string_view what);
    // Runs frames for `seconds` of real time, calling `eachFrame` before each frame.
    void WaitSeconds(double seconds, const std::function<void()>& eachFrame = {});
    // The active object at a name or path; throws ScriptError "no active object NAME".
    GameObject& ActiveObject(std::string_view path);
    // Every active UI object and the registered sections.
    nlohmann::ordered_json DumpUi() const;

private:
    struct Verb {
        StepSignature signature;
        StepHandler handler;
    };
    void RegisterBuiltins();
    void Frame();

    FrameFunction frame_;
    std::map<std::string, Verb, std::less<>> verbs_;
    std::vector<std::pair<std::string, DumpSection>> sections_;
    std::vector<ScriptUi::ObjectDescriber> describers_;
    ScreenshotFunction screenshot_;
    std::unique_ptr<UiTestHarness> harness_;
    bool injecting_ = false;
};

}  // namespace engine
