// App scripts (`vellacor-app --script FILE`) on any text, line by line with the signatures of the
// app's steps: a line is refused only with ScriptError; the numbers, counts and durations a step
// accepts are ones its handler can use (a duration fits the clock and a frame count), and a text
// written back in quotes reads as itself.

#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "engine/app/app_script.hpp"
#include "fuzz/fuzz_input.hpp"

namespace {

using engine::StepSignature;
using Text = StepSignature::Text;

// The verbs of the runner, the world, the generator screen and the app shell.
const std::map<std::string, StepSignature, std::less<>> kVerbs = {
    {"tap", {1}},           {"tap-text", {0, Text::Required}},   {"type", {1, Text::Required}},
    {"key", {1}},           {"hover", {1}},                      {"drag", {5}},
    {"wait", {1}},          {"frames", {1}},                     {"wait-visible", {2}},
    {"screenshot", {0, Text::Required}},  {"dump-ui", {0, Text::Required}},
    {"expect-text", {1, Text::Optional}}, {"hold", {2}},         {"joystick", {3}},
    {"dump-world", {0, Text::Required}},  {"wait-state", {2}},   {"remix-image", {0, Text::Required}},
    {"expect-driven", {1}}, {"show-interstitial", {1}},          {"wait-banner", {1}},
    {"expect-world", {0, Text::Required}},
};

std::optional<StepSignature> SignatureOf(std::string_view verb) {
    auto it = kVerbs.find(verb);
    if (it == kVerbs.end()) return std::nullopt;
    return it->second;
}

std::string Quoted(const std::string& text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

void CheckWords(const engine::ScriptStep& step) {
    for (std::size_t i = 0; i <= step.words.size(); ++i) {
        try {
            const double seconds = step.Seconds(i);
            // What WaitSeconds and WaitUntil make of it, and a drag's frames at 60 per second.
            const std::chrono::duration<double> duration(seconds);
            if (!(duration < std::chrono::duration<double>(std::chrono::steady_clock::duration::max()))) std::abort();
            if (!(seconds * 60.0 + 0.5 < double(INT_MAX))) std::abort();
        } catch (const engine::ScriptError&) {
        }
        try {
            (void)step.Number(i);
        } catch (const engine::ScriptError&) {
        }
        try {
            if (step.Count(i) < 0) std::abort();
        } catch (const engine::ScriptError&) {
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::Text(data, size);
    int number = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        ++number;
        std::optional<engine::ScriptStep> step;
        try {
            step = engine::AppScript::ParseLine(line, number, SignatureOf);
        } catch (const engine::ScriptError&) {
            continue;
        }
        if (!step) continue;
        if (step->verb.empty() || step->line != number) std::abort();
        CheckWords(*step);
        if (step->text && engine::AppScript::ParseText(Quoted(*step->text)) != *step->text) std::abort();
    }
    return 0;
}
