#include "game/world/world_script_steps.hpp"

#include <chrono>
#include <fstream>

#include "engine/core/time.hpp"
#include "engine/ui/fixed_joystick.hpp"
#include "engine/ui/rect_transform.hpp"
#include "game/world/world_dump.hpp"
#include "game/world/world_scene.hpp"

namespace game {
namespace {

using Clock = std::chrono::steady_clock;

glm::vec2 CentreOf(const engine::GameObject& object) {
    auto rect = object.GetComponent<engine::RectTransform>();
    if (!rect) throw engine::ScriptError("\"" + object.Name() + "\" is not a control on the screen");
    return rect->ScreenRect().Center();
}

// Keeps the injected pointer down at `point` for `seconds` of the game's clock, one frame at a
// time. Frames pass at most 0.1 s of game time each, so on a loaded machine (a few frames a
// second) a hold counted in real time walked or drove a fraction of the way.
void HoldPointer(engine::ScriptRunner& runner, glm::vec2 pressAt, glm::vec2 holdAt, double seconds) {
    auto& harness = runner.Harness();
    harness.MoveTo(pressAt);
    harness.Press();
    const double start = engine::Time::UnscaledTime();
    // A bound for a clock that does not move (it always does in a running app).
    const auto giveUp = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                           std::chrono::duration<double>(seconds * 50 + 60));
    do {
        harness.MoveTo(holdAt);
        if (Clock::now() > giveUp) throw engine::ScriptError("the game clock did not move while a pointer was held");
    } while (engine::Time::UnscaledTime() - start < seconds);
    harness.Release();
}

// Covers both an empty function and one that returns null, and turns either into a script error.
const World& Need(const std::function<const World*()>& world) {
    const World* found = world ? world() : nullptr;
    if (!found) throw engine::ScriptError("the driving world is not loaded");
    return *found;
}

}  // namespace

void RegisterWorldScriptSteps(engine::ScriptRunner& runner, std::function<const World*()> world) {
    runner.RegisterStep("hold", {2}, [](engine::ScriptRunner& r, const engine::ScriptStep& step) {
        double seconds = step.Seconds(1);
        glm::vec2 at = CentreOf(r.ActiveObject(step.words[0]));
        HoldPointer(r, at, at, seconds);
    });
    runner.RegisterStep("joystick", {3}, [world](engine::ScriptRunner& r, const engine::ScriptStep& step) {
        const World& w = Need(world);
        if (!w.controls.joystick || !w.controls.joystick->IsActiveAndEnabled())
            throw engine::ScriptError("the joystick is not shown");
        glm::vec2 towards(float(step.Number(0)), float(step.Number(1)));
        // Limits the push to the unit circle: (1, 1) becomes about (0.71, 0.71), while (0.5, 0)
        // stays a half push.
        if (glm::length(towards) > 1.0f) towards = glm::normalize(towards);
        engine::Rect base = w.controls.joystick->ScreenRect();
        glm::vec2 centre = base.Center();
        // Presses at the centre, then drags. A full push ends at the edge: on a base 200 wide, x =
        // 0.5 moves 0.5 * 200 * 0.5 = 50 to the side.
        HoldPointer(r, centre, centre + towards * base.Size() * 0.5f, step.Seconds(2));
    });
    runner.RegisterStep("dump-world", {0, engine::StepSignature::Text::Required},
                        [world](engine::ScriptRunner&, const engine::ScriptStep& step) {
                            // The dump first: a step that fails leaves no file behind.
                            std::string text = DumpWorld(Need(world)).dump(2);
                            std::ofstream out(*step.text, std::ios::binary | std::ios::trunc);
                            out << text << '\n';
                            if (!out) throw engine::ScriptError("cannot write \"" + *step.text + "\"");
                        });
    // Unlike the steps, the section does not fail without a world; it gives a null value, so the
    // rest of the dump still comes out.
    runner.AddDumpSection("world", [world] {
        const World* found = world ? world() : nullptr;
        return found ? DumpWorld(*found) : nlohmann::ordered_json();
    });
}

}  // namespace game
