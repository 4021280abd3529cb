/*
 * Queues pad events and turns them, once per frame, into one merged set of buttons and axes. The
 * inject calls only append; BeginFrame swaps the queue out, updates a record per pad, then folds
 * the records into the held, down, up and axis arrays that the getters read. It all lives in one
 * static state without locking. A pad's connect event has to come before its button and axis
 * events, which are dropped otherwise.
 */
#include "engine/input/gamepad.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <stdexcept>
#include <vector>

namespace engine {
namespace {

struct PadEvent {
    enum class Kind { Connected, Button, Axis } kind;
    int pad;
    int index;
    float value;  // pressed/connected as 1 or 0, or the axis position
};

// Last reported state of one pad, axes unprocessed. Records are kept apart so that letting go of a
// button on one pad does not release it while another pad still holds it.
struct Pad {
    std::array<bool, std::size_t(GamepadButton::Count)> held{};
    std::array<float, std::size_t(GamepadAxis::Count)> axes{};
};

struct State {
    std::vector<PadEvent> queue;
    std::map<int, Pad> pads;
    std::array<bool, std::size_t(GamepadButton::Count)> held{}, down{}, up{};
    std::array<float, std::size_t(GamepadAxis::Count)> axes{};
    bool inUse = false;
    bool menuNavigation = true;
    int lastPad = -1;
    Gamepad::RumbleHandler rumble;
};

State& TheState() {
    static State state;
    return state;
}

// Range check shared by the getters and the inject calls; Count itself is refused. Checking at
// injection lets BeginFrame index its arrays without testing again.
std::size_t ButtonIndex(GamepadButton button) {
    auto index = std::size_t(button);
    if (index >= std::size_t(GamepadButton::Count)) throw std::invalid_argument("unknown gamepad button");
    return index;
}
std::size_t AxisIndex(GamepadAxis axis) {
    auto index = std::size_t(axis);
    if (index >= std::size_t(GamepadAxis::Count)) throw std::invalid_argument("unknown gamepad axis");
    return index;
}

// Non-finite input counts as 0. Travel beyond the dead zone is stretched to start from 0, so the
// value does not jump at its edge: 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, and -1 stays -1.
float DeadZoned(float value) {
    value = std::clamp(std::isfinite(value) ? value : 0.0f, -1.0f, 1.0f);
    float size = std::abs(value);
    if (size <= Gamepad::kDeadZone) return 0.0f;
    return std::copysign((size - Gamepad::kDeadZone) / (1.0f - Gamepad::kDeadZone), value);
}

}  // namespace

bool Gamepad::Connected() { return !TheState().pads.empty(); }
// The flag outlives an unplugged pad, hence the second test.
bool Gamepad::InUse() { return TheState().inUse && Connected(); }
bool Gamepad::GetButton(GamepadButton button) { return TheState().held[ButtonIndex(button)]; }
bool Gamepad::GetButtonDown(GamepadButton button) { return TheState().down[ButtonIndex(button)]; }
bool Gamepad::GetButtonUp(GamepadButton button) { return TheState().up[ButtonIndex(button)]; }
float Gamepad::GetAxis(GamepadAxis axis) { return TheState().axes[AxisIndex(axis)]; }

void Gamepad::InjectConnected(int padId, bool connected) {
    TheState().queue.push_back({PadEvent::Kind::Connected, padId, 0, connected ? 1.0f : 0.0f});
}
void Gamepad::InjectButton(int padId, GamepadButton button, bool pressed) {
    TheState().queue.push_back({PadEvent::Kind::Button, padId, int(ButtonIndex(button)), pressed ? 1.0f : 0.0f});
}
void Gamepad::InjectAxis(int padId, GamepadAxis axis, float value) {
    TheState().queue.push_back({PadEvent::Kind::Axis, padId, int(AxisIndex(axis)), value});
}

bool Gamepad::MenuNavigation() { return TheState().menuNavigation; }
void Gamepad::SetMenuNavigation(bool on) { TheState().menuNavigation = on; }

void Gamepad::Rumble(float low, float high, int milliseconds) {
    State& s = TheState();
    // lastPad is kept when its pad is unplugged, so the pad's record is looked up too.
    if (s.rumble && s.lastPad >= 0 && s.pads.count(s.lastPad))
        s.rumble(s.lastPad, std::clamp(low, 0.0f, 1.0f), std::clamp(high, 0.0f, 1.0f), std::max(milliseconds, 0));
}
void Gamepad::SetRumbleHandler(RumbleHandler handler) { TheState().rumble = std::move(handler); }

void Gamepad::BeginFrame(bool pointerUsed) {
    State& s = TheState();
    // Cleared before the pad events are applied, so pad use within the same frame wins over the
    // pointer.
    if (pointerUsed) s.inUse = false;
    std::vector<PadEvent> events;
    events.swap(s.queue);
    std::array<bool, std::size_t(GamepadButton::Count)> pressedNow{}, releasedNow{};
    for (const PadEvent& e : events) {
        if (e.kind == PadEvent::Kind::Connected) {
            // Indexing creates an empty record; a repeated connect leaves the existing one as it
            // is.
            if (e.value > 0) s.pads[e.pad];
            else s.pads.erase(e.pad);
            continue;
        }
        auto pad = s.pads.find(e.pad);
        if (pad == s.pads.end()) continue;  // from a pad that is gone
        if (e.kind == PadEvent::Kind::Button) {
            bool pressed = e.value > 0;
            pad->second.held[std::size_t(e.index)] = pressed;
            (pressed ? pressedNow : releasedNow)[std::size_t(e.index)] = true;
            if (pressed) s.inUse = true;
        } else {
            pad->second.axes[std::size_t(e.index)] = e.value;
            // Tested after rescaling, so a raw value has to pass 0.44 before a stick or trigger
            // counts as use.
            if (std::abs(DeadZoned(e.value)) > 0.3f) s.inUse = true;
        }
        s.lastPad = e.pad;
    }
    for (std::size_t b = 0; b < s.held.size(); ++b) {
        bool was = s.held[b];
        bool now = std::any_of(s.pads.begin(), s.pads.end(), [&](const auto& p) { return p.second.held[b]; });
        // A press and release within one frame still make a press and a release.
        s.down[b] = (!was && now) || (!was && pressedNow[b]);
        // Unplugging a pad drops its record, so a button only it held goes up here. The second
        // half covers a tap: was and now are both false, yet down and up are both set. It asks for
        // a press as well, so a stray release of an unheld button reports nothing.
        s.up[b] = (was && !now) || (!now && releasedNow[b] && pressedNow[b]);
        s.held[b] = now;
    }
    for (std::size_t a = 0; a < s.axes.size(); ++a) {
        float strongest = 0;
        for (const auto& [id, pad] : s.pads) {
            float v = DeadZoned(pad.axes[a]);
            // Compares sizes but keeps the sign: pads at 0.5 and -0.8 give -0.8. On a tie the
            // lower pad id stays.
            if (std::abs(v) > std::abs(strongest)) strongest = v;
        }
        s.axes[a] = strongest;
    }
}

void Gamepad::Reset() {
    // The handler is carried over the wipe; pads are not, so each must be reported connected again
    // before its events count.
    RumbleHandler keep = std::move(TheState().rumble);
    TheState() = State{};
    TheState().rumble = std::move(keep);
}

}  // namespace engine
