#include "engine/app/script_runner.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

#include "engine/ui/rect_transform.hpp"

namespace engine {
namespace {

using Text = StepSignature::Text;
using Clock = std::chrono::steady_clock;

std::optional<UiKey> KeyNamed(std::string_view name) {
    static const std::pair<std::string_view, UiKey> kKeys[] = {
        {"Return", UiKey::Enter}, {"Enter", UiKey::Enter},   {"Backspace", UiKey::Backspace},
        {"Delete", UiKey::Delete}, {"Escape", UiKey::Escape}, {"Tab", UiKey::Tab},
        {"Shift+Tab", UiKey::BackTab}, {"Left", UiKey::Left}, {"Right", UiKey::Right},
        {"Up", UiKey::Up},         {"Down", UiKey::Down},     {"Space", UiKey::Space},
        {"Home", UiKey::Home},     {"End", UiKey::End},
    };
    for (const auto& [n, key] : kKeys)
        if (n == name) return key;
    return std::nullopt;
}

// Gives the point in the UI's own bottom-left coordinates, which the harness takes, so no flip is
// needed here.
glm::vec2 CentreOf(const GameObject& object) {
    const RectTransform* rect = object.GetComponent<RectTransform>().Get();
    if (!rect) throw ScriptError("\"" + object.Name() + "\" is not a UI object");
    return rect->ScreenRect().Center();
}

// For messages only: quotes inside the text are not escaped.
std::string Quoted(std::string_view text) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted.append(1, '"').append(text).append(1, '"');
    return quoted;
}

}  // namespace

ScriptRunner::ScriptRunner(FrameFunction frame) : frame_(std::move(frame)) { RegisterBuiltins(); }

ScriptRunner::~ScriptRunner() = default;

void ScriptRunner::RegisterStep(std::string verb, StepSignature signature, StepHandler handler) {
    if (verb.empty() || !handler) throw std::invalid_argument("a script step needs a verb and a handler");
    // The built-in verbs are registered in the constructor, so an app that tries to reuse a name
    // such as "tap" gets this exception instead of replacing the step.
    if (verbs_.count(verb)) throw std::invalid_argument("the script step \"" + verb + "\" exists already");
    verbs_.emplace(std::move(verb), Verb{signature, std::move(handler)});
}

void ScriptRunner::AddDumpSection(std::string key, DumpSection section) {
    sections_.emplace_back(std::move(key), std::move(section));
}

void ScriptRunner::AddObjectDescriber(ScriptUi::ObjectDescriber describer) {
    describers_.push_back(std::move(describer));
}

std::vector<ScriptStep> ScriptRunner::Parse(std::string_view text) const {
    auto signatureOf = [this](const std::string& verb) -> std::optional<StepSignature> {
        auto found = verbs_.find(verb);
        if (found == verbs_.end()) return std::nullopt;
        return found->second.signature;
    };
    std::vector<ScriptStep> steps;
    int lineNumber = 0;
    while (!text.empty() || lineNumber == 0) {
        ++lineNumber;
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        try {
            if (auto step = AppScript::ParseLine(line, lineNumber, signatureOf)) steps.push_back(std::move(*step));
        } catch (const ScriptError& error) {
            // A mistyped step: say which ones there are.
            std::string_view rest = AppScript::Trim(line);
            if (signatureOf(AppScript::TakeWord(rest))) throw;
            std::string known;
            for (const auto& [verb, unused] : verbs_) known += (known.empty() ? "" : ", ") + verb;
            throw ScriptError(std::string(error.what()) + " (the steps: " + known + ")");
        }
        if (end == std::string_view::npos) break;
    }
    return steps;
}

std::vector<ScriptStep> ScriptRunner::ParseFile(const std::filesystem::path& file) const {
    // A folder opens like a file and reads as nothing: it would pass for an empty script.
    std::error_code ignored;
    if (std::filesystem::is_directory(file, ignored)) {
        throw ScriptError("cannot read the script " + Quoted(file.string()) + ": it is a folder");
    }
    std::ifstream in(file, std::ios::binary);
    if (!in) throw ScriptError("cannot read the script " + Quoted(file.string()));
    // Read so that an error part way (which `text << in.rdbuf()` takes for the end) is seen.
    std::string text;
    char chunk[4096];
    while (in.read(chunk, sizeof chunk) || in.gcount() > 0) text.append(chunk, std::size_t(in.gcount()));
    if (in.bad()) throw ScriptError("cannot read the script " + Quoted(file.string()) + ": a read error");
    return Parse(text);
}

void ScriptRunner::Run(const std::vector<ScriptStep>& steps) {
    for (const ScriptStep& step : steps) {
        auto found = verbs_.find(step.verb);
        try {
            // Steps need not come from this runner's Parse(), so the verb is checked again.
            if (found == verbs_.end()) throw ScriptError("unknown step " + Quoted(step.verb));
            found->second.handler(*this, step);
        } catch (const std::exception& error) {
            // An exception thrown inside a harness frame skips the line that resets this flag.
            injecting_ = false;
            std::string what = error.what();
            // Word errors from ScriptStep already carry the line.
            if (what.rfind("line ", 0) == 0) throw ScriptError(what);
            throw ScriptError("line " + std::to_string(step.line) + ": " + Quoted(step.source) + ": " + what);
        }
    }
}

UiTestHarness& ScriptRunner::Harness() {
    // Made on first use and kept for later steps. Its frames run the app's own frame function,
    // with injecting_ set for their duration; the delta it passes is ignored.
    if (!harness_) {
        harness_ = std::make_unique<UiTestHarness>([this](double) {
            injecting_ = true;
            frame_();
            injecting_ = false;
        });
    }
    return *harness_;
}

void ScriptRunner::Frame() { frame_(); }

void ScriptRunner::RunFrames(int frames) {
    for (int k = 0; k < frames; ++k) Frame();
}

// The condition is tested before the deadline, so one that already holds costs no frame, even with
// 0 seconds, and one that comes true during a late last frame still counts.
void ScriptRunner::WaitUntil(const std::function<bool()>& done, double seconds, std::string_view what) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    while (!done()) {
        if (Clock::now() >= deadline) {
            std::ostringstream text;
            text << "timed out after " << seconds << " s waiting for " << what;
            throw ScriptError(text.str());
        }
        Frame();
    }
}

// Runs at least one frame, even for 0 seconds, and calls eachFrame before each of them.
void ScriptRunner::WaitSeconds(double seconds, const std::function<void()>& eachFrame) {
    auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    do {
        if (eachFrame) eachFrame();
        Frame();
    } while (Clock::now() < deadline);
}

GameObject& ScriptRunner::ActiveObject(std::string_view path) {
    GameObject* object = ScriptUi::FindActive(path);
    if (!object) {
        // The second lookup includes inactive objects, so the message can tell a hidden object
        // from a missing one.
        throw ScriptError(ScriptUi::Find(path) ? "the object " + Quoted(path) + " is not active"
                                               : "no object " + Quoted(path));
    }
    return *object;
}

nlohmann::ordered_json ScriptRunner::DumpUi() const {
    nlohmann::ordered_json dump;
    dump["objects"] = ScriptUi::DescribeObjects(describers_);
    // Sections follow the objects in the order they were added. A repeated key, "objects"
    // included, overwrites the earlier value.
    for (const auto& [key, section] : sections_) dump[key] = section();
    return dump;
}

// In each signature the number is how many words follow the verb, and the second member says
// whether a text is taken. Handlers rely on Parse() having enforced this when they index words or
// dereference text.
void ScriptRunner::RegisterBuiltins() {
    RegisterStep("tap", {1}, [](ScriptRunner& r, const ScriptStep& step) {
        r.Harness().Tap(CentreOf(r.ActiveObject(step.words[0])));
    });
    RegisterStep("tap-text", {0, Text::Required}, [](ScriptRunner& r, const ScriptStep& step) {
        GameObject* object = ScriptUi::FindInteractableByText(*step.text);
        if (!object) throw ScriptError("no active, interactable object shows " + Quoted(*step.text));
        r.Harness().Tap(CentreOf(*object));
    });
    RegisterStep("type", {1, Text::Required}, [](ScriptRunner& r, const ScriptStep& step) {
        GameObject& object = r.ActiveObject(step.words[0]);
        // The tap comes first to give the field the focus that typed text goes to.
        r.Harness().Tap(CentreOf(object));
        r.Harness().Type(*step.text);
        // A control that grows with its text does so a frame later, and the layout follows.
        r.RunFrames(2);
    });
    RegisterStep("key", {1}, [](ScriptRunner& r, const ScriptStep& step) {
        auto key = KeyNamed(step.words[0]);
        if (!key) throw ScriptError("unknown key " + Quoted(step.words[0]));
        r.Harness().Key(*key);
    });
    RegisterStep("hover", {1}, [](ScriptRunner& r, const ScriptStep& step) {
        r.Harness().MoveTo(CentreOf(r.ActiveObject(step.words[0])));
    });
    RegisterStep("drag", {5}, [](ScriptRunner& r, const ScriptStep& step) {
        // Scripts give drag points as in a screenshot, from the top left, so they are converted
        // for the harness.
        glm::vec2 from = ScriptUi::FromTopLeft({float(step.Number(0)), float(step.Number(1))});
        glm::vec2 to = ScriptUi::FromTopLeft({float(step.Number(2)), float(step.Number(3))});
        // Rounds to whole frames at 60 a second, with a minimum of one: 0.5 s gives 30, 0.03 s
        // gives 2 (1.8 rounded) and 0 s gives 1.
        int frames = std::max(1, int(step.Seconds(4) * 60.0 + 0.5));
        r.Harness().Drag(from, to, frames);
    });
    RegisterStep("wait", {1}, [](ScriptRunner& r, const ScriptStep& step) { r.WaitSeconds(step.Seconds(0)); });
    RegisterStep("frames", {1}, [](ScriptRunner& r, const ScriptStep& step) { r.RunFrames(step.Count(0)); });
    RegisterStep("wait-visible", {2}, [](ScriptRunner& r, const ScriptStep& step) {
        const std::string& path = step.words[0];
        r.WaitUntil([&] { return ScriptUi::FindActive(path) != nullptr; }, step.Seconds(1), Quoted(path) + " to show");
    });
    RegisterStep("screenshot", {0, Text::Required}, [](ScriptRunner& r, const ScriptStep& step) {
        if (!r.screenshot_) throw ScriptError("this app takes no screenshots");
        r.screenshot_(*step.text);
    });
    RegisterStep("dump-ui", {0, Text::Required}, [](ScriptRunner& r, const ScriptStep& step) {
        std::ofstream out(*step.text, std::ios::binary | std::ios::trunc);
        // A file that could not be opened ignores this write and stays in its failed state, which
        // the test below reports.
        out << r.DumpUi().dump(2) << '\n';
        if (!out) throw ScriptError("cannot write " + Quoted(*step.text));
    });
    RegisterStep("expect-text", {1, Text::Optional}, [](ScriptRunner& r, const ScriptStep& step) {
        GameObject& object = r.ActiveObject(step.words[0]);
        // Without a text the step expects an empty one. An object that has no text at all still
        // fails, as that is not the same as showing an empty string.
        std::string expected = step.text.value_or("");
        auto shown = ScriptUi::ShownText(object);
        if (!shown) throw ScriptError(Quoted(step.words[0]) + " shows no text");
        if (*shown != expected) throw ScriptError(Quoted(step.words[0]) + " shows " + Quoted(*shown) + ", not " + Quoted(expected));
    });
}

}  // namespace engine
