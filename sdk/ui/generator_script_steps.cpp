#include "sdk/ui/generator_script_steps.hpp"

#include "engine/ui/ui_component_cast.hpp"
#include "sdk/ui/multi_toggle.hpp"

namespace vellacor {

using State = VellacorSkyboxGenerator::State;

std::string_view StateName(State state) {
    switch (state) {
        case State::NeedApiKey: return "NeedApiKey";
        case State::Ready: return "Ready";
        case State::Generating: return "Generating";
    }
    return "Unknown";
}

void AddGeneratorScriptSteps(engine::ScriptRunner& runner, engine::Ref<VellacorSkyboxGenerator> generator) {
    runner.RegisterStep("wait-state", {2}, [generator](engine::ScriptRunner& r, const engine::ScriptStep& step) {
        const std::string& name = step.words[0];
        std::optional<State> wanted;
        for (State state : {State::NeedApiKey, State::Ready, State::Generating}) {
            if (StateName(state) == name) wanted = state;
        }
        if (!wanted) throw engine::ScriptError("unknown state \"" + name + "\" (NeedApiKey, Ready or Generating)");
        double seconds = step.Seconds(1);
        if (!generator) throw engine::ScriptError("this app has no generator");
        try {
            r.WaitUntil([&] { return generator && generator->CurrentState() == *wanted; }, seconds,
                        "the generator to be " + name);
        } catch (const engine::ScriptError& error) {
            std::string now = generator ? std::string(StateName(generator->CurrentState())) : "gone";
            if (generator && !generator->LastError().empty()) now += ", last error \"" + generator->LastError() + "\"";
            throw engine::ScriptError(std::string(error.what()) + " (it is " + now + ")");
        }
    });
    runner.AddDumpSection("generator", [generator]() -> nlohmann::ordered_json {
        if (!generator) return nullptr;
        return {{"state", StateName(generator->CurrentState())},
                {"percentage", generator->PercentageCompleted()},
                {"lastError", generator->LastError()}};
    });
    runner.AddObjectDescriber([](const engine::GameObject& object, nlohmann::ordered_json& entry) {
        if (const auto* toggle = engine::detail::FindComponent<MultiToggle>(object)) {
            entry["kind"] = "MultiToggle";
            entry["on"] = toggle->IsOn();
        }
    });
}

}  // namespace vellacor
