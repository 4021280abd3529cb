/*
 * Hooks the skybox generator into the script runner: two steps, a dump section and a describer for
 * toggles. The callbacks that use the generator hold their own reference and test it when they
 * run, since it may be missing from the start or gone later. Failures in the steps reach the
 * script as ScriptError, with enough text to tell what was wrong.
 */
#include "sdk/ui/generator_script_steps.hpp"

#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/ui/ui_component_cast.hpp"
#include "sdk/ui/multi_toggle.hpp"

namespace vellacor {

using State = VellacorSkyboxGenerator::State;
using Text = engine::StepSignature::Text;

// Used in both directions: to print a state, and in `wait-state` to find the state for a word. A
// new state needs its name here and a place in that step's list, or scripts cannot wait for it.
std::string_view StateName(State state) {
    switch (state) {
        case State::NeedApiKey: return "NeedApiKey";
        case State::Ready: return "Ready";
        case State::Generating: return "Generating";
    }
    return "Unknown";
}

void AddGeneratorScriptSteps(engine::ScriptRunner& runner, engine::Ref<VellacorSkyboxGenerator> generator) {
    // The state's name is word 0 and the time limit word 1.
    runner.RegisterStep("wait-state", {2}, [generator](engine::ScriptRunner& r, const engine::ScriptStep& step) {
        const std::string& name = step.words[0];
        std::optional<State> wanted;
        for (State state : {State::NeedApiKey, State::Ready, State::Generating}) {
            if (StateName(state) == name) wanted = state;
        }
        // Checked before the generator, so a misspelt state is reported as such even in an app
        // that has none.
        if (!wanted) throw engine::ScriptError("unknown state \"" + name + "\" (NeedApiKey, Ready or Generating)");
        double seconds = step.Seconds(1);
        if (!generator) throw engine::ScriptError("this app has no generator");
        try {
            // The generator is tested on each poll because it can be destroyed during the wait;
            // the condition then stays false until the wait gives up.
            r.WaitUntil([&] { return generator && generator->CurrentState() == *wanted; }, seconds,
                        "the generator to be " + name);
        } catch (const engine::ScriptError& error) {
            // Adds the state at the time of failure to the message, such as "(it is Ready, last
            // error "...")", so the script's output shows why the wait failed.
            std::string now = generator ? std::string(StateName(generator->CurrentState())) : "gone";
            if (generator && !generator->LastError().empty()) now += ", last error \"" + generator->LastError() + "\"";
            throw engine::ScriptError(std::string(error.what()) + " (it is " + now + ")");
        }
    });
    // What the editor's upload button does: a picture of the user's becomes the remix image.
    runner.RegisterStep("remix-image", {0, Text::Required}, [generator](engine::ScriptRunner&, const engine::ScriptStep& step) {
        if (!generator) throw engine::ScriptError("this app has no generator");
        try {
            auto bytes = engine::fs::ReadAllBytes(*step.text);
            auto info = engine::ReadImageInfo(bytes);
            // Four bytes for each pixel, to match the decoder's channel count and RGBA32 below:
            // 1024 by 512 needs 2097152 bytes. The casts come first so that the product is not
            // computed in a narrower type.
            std::vector<std::uint8_t> pixels(std::size_t(info.width) * std::size_t(info.height) * 4);
            engine::DecodeImageInto(bytes, 4, pixels, true);
            generator->SetRemixImage(
                engine::Texture2D::FromPixels(info.width, info.height, engine::TextureFormat::RGBA32, std::move(pixels)));
        } catch (const std::exception& error) {
            // Reading, decoding and texture errors all end here and are reported under the file's
            // name.
            throw engine::ScriptError("cannot use \"" + *step.text + "\" as the remix image: " + error.what());
        }
    });
    runner.AddDumpSection("generator", [generator]() -> nlohmann::ordered_json {
        // Without a generator the section is still written, as null.
        if (!generator) return nullptr;
        return {{"state", StateName(generator->CurrentState())},
                {"percentage", generator->PercentageCompleted()},
                {"lastError", generator->LastError()}};
    });
    // Objects without a MultiToggle keep their entry unchanged.
    runner.AddObjectDescriber([](const engine::GameObject& object, nlohmann::ordered_json& entry) {
        if (const auto* toggle = engine::detail::FindComponent<MultiToggle>(object)) {
            entry["kind"] = "MultiToggle";
            entry["on"] = toggle->IsOn();
        }
    });
}

}  // namespace vellacor
