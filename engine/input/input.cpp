/*
 * Holds the process-wide input state and advances it one frame at a time. Inject calls append
 * typed events to a queue; BeginFrame clears the per-frame parts, applies the queue in order
 * through Apply, passes the frame on to Gamepad, then derives the jump button and the smoothed
 * axes from the result. The getters only read that state, so between two BeginFrame calls they see
 * injected events as not yet happened. Settings such as the screen size, touch simulation and the
 * typing flag bypass the queue and change at once.
 */
#include "engine/input/input.hpp"

#include "engine/input/gamepad.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <variant>
#include <vector>

namespace engine {
namespace {
constexpr float kAxisSensitivity = 3.0f;
constexpr float kAxisGravity = 3.0f;

// One button's state for a frame. down and up mark edges, so a repeated press of a held key does
// not set down again. Press then Release within a frame leaves held false with both edges set,
// which is how a quick tap stays visible.
struct ButtonState {
    bool held = false;
    bool down = false;
    bool up = false;

    void Press() {
        if (!held) down = true;
        held = true;
    }
    void Release() {
        if (held) up = true;
        held = false;
    }
    void NewFrame() { down = up = false; }
};

struct MouseMoveEvent { glm::vec2 position; };
struct MouseButtonEvent { int button; bool pressed; glm::vec2 position; };
struct ScrollEvent { glm::vec2 delta; };
struct TouchEvent { int fingerId; Touch::Phase phase; glm::vec2 position; };
struct KeyEvent { KeyCode key; bool pressed; };
struct TextEvent { std::string text; };
// Carries no name, because FindButton accepts a single button and InjectButton checks the name
// before queueing.
struct VirtualButtonEvent { bool pressed; };
using Event = std::variant<MouseMoveEvent, MouseButtonEvent, ScrollEvent, TouchEvent, KeyEvent, TextEvent,
                           VirtualButtonEvent>;

// Two alternative keys for each direction, plus the pad axis that competes with them. value is the
// smoothed key position only; the stick is never mixed into it.
struct Axis {
    std::array<KeyCode, 2> negative;
    std::array<KeyCode, 2> positive;
    GamepadAxis stick;
    float value = 0.0f;
};

struct State {
    std::vector<Event> queue;
    std::array<ButtonState, Input::kMouseButtons> mouse{};
    glm::vec2 mousePosition{0.0f};
    glm::vec2 scroll{0.0f};
    std::vector<Touch> touches;
    bool simulateMouse = true;
    // Tracked when touches are injected, not when they are applied, so the mouse events made from
    // a touch sit in the queue right behind it. -1 means no finger drives the mouse.
    int primaryFinger = -1;  // the finger that drives the simulated mouse, at injection time
    std::array<ButtonState, std::size_t(KeyCode::Count)> keys{};
    std::string text;
    // "Jump": the space key or on-screen buttons, whichever holds it. Each control that holds
    // it counts; a press and a release seen within one frame still make a tap.
    int virtualJumpHolds = 0;
    bool virtualJumpPressed = false;
    bool virtualJumpReleased = false;
    ButtonState jump;
    Axis horizontal{{KeyCode::A, KeyCode::LeftArrow}, {KeyCode::D, KeyCode::RightArrow}, GamepadAxis::LeftX};
    Axis vertical{{KeyCode::S, KeyCode::DownArrow}, {KeyCode::W, KeyCode::UpArrow}, GamepadAxis::LeftY};
    bool keysTyping = false;
    int screenWidth = 1280;
    int screenHeight = 720;
    float screenDpi = 0.0f;
};

// Built on the first call, so it is ready even for callers running during static initialisation.
State& TheState() {
    static State state;
    return state;
}

ButtonState& Key(KeyCode key) {
    auto index = std::size_t(key);
    if (index >= std::size_t(KeyCode::Count)) throw std::invalid_argument("unknown key code");
    return TheState().keys[index];
}

// An unknown button reads as never pressed, whereas Key throws for an unknown key code.
const ButtonState& Mouse(int button) {
    static const ButtonState none;
    if (button < 0 || button >= Input::kMouseButtons) return none;
    return TheState().mouse[std::size_t(button)];
}

// Opposite keys held together cancel to 0, and two keys for the same direction still give 1. While
// text is being typed the target is 0, so a moving axis glides back to rest instead of freezing.
float Raw(const Axis& axis) {
    if (TheState().keysTyping) return 0.0f;
    bool negative = Key(axis.negative[0]).held || Key(axis.negative[1]).held;
    bool positive = Key(axis.positive[0]).held || Key(axis.positive[1]).held;
    return float(positive) - float(negative);
}

// Moves the value towards the keys' target without overshooting. With 0.1 s the step is 0.3: from
// 0 with the positive key held it becomes 0.3, and from 0.2 with no key it stops at 0 rather than
// -0.1. A negative time counts as 0.
void Smooth(Axis& axis, float deltaSeconds) {
    float target = Raw(axis);
    // On reversal the old side is dropped first: 0.5 with the negative key held becomes 0, then
    // -0.3 after 0.1 s.
    if (target != 0.0f && axis.value != 0.0f && (target > 0.0f) != (axis.value > 0.0f)) axis.value = 0.0f;
    float rate = target != 0.0f ? kAxisSensitivity : kAxisGravity;
    float step = rate * std::max(deltaSeconds, 0.0f);
    if (axis.value < target) {
        axis.value = std::min(axis.value + step, target);
    } else {
        axis.value = std::max(axis.value - step, target);
    }
}

Axis& FindAxis(std::string_view name) {
    if (name == "Horizontal") return TheState().horizontal;
    if (name == "Vertical") return TheState().vertical;
    throw std::invalid_argument("Input Axis " + std::string(name) + " is not setup.");
}

const ButtonState& FindButton(std::string_view name) {
    if (name == "Jump") return TheState().jump;
    throw std::invalid_argument("Input Button " + std::string(name) + " is not setup.");
}

// The pointer goes into the touch vector, so it is good only until a touch is added or erased.
Touch* FindTouch(int fingerId) {
    for (auto& touch : TheState().touches) {
        if (touch.fingerId == fingerId) return &touch;
    }
    return nullptr;
}

// Applies one event to the state. The order of events matters, since edges, touch phases and hold
// counts depend on what came before. It may append to the queue, so the caller must iterate over a
// separate list.
void Apply(const Event& event) {
    State& s = TheState();
    if (auto* move = std::get_if<MouseMoveEvent>(&event)) {
        s.mousePosition = move->position;
    } else if (auto* button = std::get_if<MouseButtonEvent>(&event)) {
        s.mousePosition = button->position;
        // The position has been taken over by now, so a button beyond the supported ones still
        // moves the pointer.
        if (button->button < 0 || button->button >= Input::kMouseButtons) return;
        auto& state = s.mouse[std::size_t(button->button)];
        button->pressed ? state.Press() : state.Release();
    } else if (auto* scroll = std::get_if<ScrollEvent>(&event)) {
        s.scroll += scroll->delta;
    } else if (auto* touch = std::get_if<TouchEvent>(&event)) {
        Touch* known = FindTouch(touch->fingerId);
        // A repeated Began for a known finger restarts its entry in place, which keeps one entry
        // per finger id.
        if (touch->phase == Touch::Phase::Began || !known) {
            if (touch->phase != Touch::Phase::Began) return;  // a finger we never saw go down
            if (known) {
                *known = Touch{touch->fingerId, touch->position, {0.0f, 0.0f}, Touch::Phase::Began};
            } else {
                s.touches.push_back(Touch{touch->fingerId, touch->position, {0.0f, 0.0f}, Touch::Phase::Began});
            }
            return;
        }
        const bool ends = touch->phase == Touch::Phase::Ended || touch->phase == Touch::Phase::Canceled;
        // BeginFrame turns Began into Stationary before the queue is applied again, so the
        // postponed end passes this test next time.
        if (ends && known->phase == Touch::Phase::Began) {
            // A finger that went down this frame is seen down for the frame (a quick tap would
            // otherwise never show a press); its end comes with the next frame.
            s.queue.push_back(event);
            return;
        }
        // Adds up over the frame: moves from x 10 to 14 and then to 20 give 4 + 6 = 10. BeginFrame
        // sets it back to zero.
        known->deltaPosition += touch->position - known->position;
        known->position = touch->position;
        if (touch->phase == Touch::Phase::Moved || touch->phase == Touch::Phase::Stationary) {
            // A finger that went down this frame keeps reporting Began for the frame.
            if (known->phase != Touch::Phase::Began) known->phase = touch->phase;
        } else {
            known->phase = touch->phase;
        }
    } else if (auto* key = std::get_if<KeyEvent>(&event)) {
        key->pressed ? Key(key->key).Press() : Key(key->key).Release();
    } else if (auto* text = std::get_if<TextEvent>(&event)) {
        s.text += text->text;
    } else if (auto* virtualButton = std::get_if<VirtualButtonEvent>(&event)) {
        if (virtualButton->pressed) {
            ++s.virtualJumpHolds;
            s.virtualJumpPressed = true;
        } else if (s.virtualJumpHolds > 0) {
            --s.virtualJumpHolds;
            s.virtualJumpReleased = true;
        }
    }
}
}  // namespace

bool Input::GetMouseButton(int button) { return Mouse(button).held; }
bool Input::GetMouseButtonDown(int button) { return Mouse(button).down; }
bool Input::GetMouseButtonUp(int button) { return Mouse(button).up; }
glm::vec3 Input::MousePosition() { return glm::vec3(TheState().mousePosition, 0.0f); }
glm::vec2 Input::MouseScrollDelta() { return TheState().scroll; }

int Input::TouchCount() { return int(TheState().touches.size()); }

Touch Input::GetTouch(int index) {
    const auto& touches = TheState().touches;
    if (index < 0 || std::size_t(index) >= touches.size()) {
        throw std::out_of_range("Input::GetTouch: index " + std::to_string(index) + " is not below " +
                                std::to_string(touches.size()));
    }
    return touches[std::size_t(index)];
}

// A view of the live list, not a copy; BeginFrame and Reset change what it refers to, so don't
// keep it across frames.
std::span<const Touch> Input::Touches() { return TheState().touches; }
bool Input::SimulateMouseWithTouches() { return TheState().simulateMouse; }
void Input::SetSimulateMouseWithTouches(bool simulate) { TheState().simulateMouse = simulate; }

bool Input::GetKey(KeyCode key) { return Key(key).held; }
bool Input::GetKeyDown(KeyCode key) { return Key(key).down; }
bool Input::GetKeyUp(KeyCode key) { return Key(key).up; }

// Covers keyboard keys and mouse buttons. A finger counts only through the mouse button it
// simulates, and pad buttons do not count.
bool Input::AnyKey() {
    const auto& s = TheState();
    return std::any_of(s.keys.begin(), s.keys.end(), [](const ButtonState& k) { return k.held; }) ||
           std::any_of(s.mouse.begin(), s.mouse.end(), [](const ButtonState& b) { return b.held; });
}

// Refers to the live string, which the next BeginFrame clears; copy it to keep the text.
const std::string& Input::InputString() { return TheState().text; }

// The keys' smoothed value, or the left stick's where it is pushed further (a stick has its own
// travel and needs no smoothing).
float Input::GetAxis(std::string_view axisName) {
    const Axis& axis = FindAxis(axisName);
    float stick = Gamepad::GetAxis(axis.stick);
    // The larger deflection wins, whatever its sign: keys at 0.3 and a stick at -0.5 give -0.5. On
    // equal size the keys' value is returned.
    return std::abs(stick) > std::abs(axis.value) ? stick : axis.value;
}
float Input::GetAxisRaw(std::string_view axisName) {
    const Axis& axis = FindAxis(axisName);
    float raw = Raw(axis);
    // Keys come first; the stick is asked only when they give 0, which includes opposite keys held
    // together and typing.
    if (raw != 0.0f) return raw;
    float stick = Gamepad::GetAxis(axis.stick);
    // The limit applies after the dead zone is taken out, so the raw stick has to pass 0.6 to
    // count as fully pushed.
    return stick > 0.5f ? 1.0f : stick < -0.5f ? -1.0f : 0.0f;
}
bool Input::GetButton(std::string_view buttonName) { return FindButton(buttonName).held; }
bool Input::GetButtonDown(std::string_view buttonName) { return FindButton(buttonName).down; }
bool Input::GetButtonUp(std::string_view buttonName) { return FindButton(buttonName).up; }

bool Input::KeysTyping() { return TheState().keysTyping; }
void Input::SetKeysTyping(bool typing) { TheState().keysTyping = typing; }

int Input::ScreenWidth() { return TheState().screenWidth; }
int Input::ScreenHeight() { return TheState().screenHeight; }
float Input::ScreenDpi() { return TheState().screenDpi; }

void Input::InjectMousePosition(glm::vec2 position) { TheState().queue.emplace_back(MouseMoveEvent{position}); }

void Input::InjectMouseButton(int button, bool pressed, glm::vec2 position) {
    TheState().queue.emplace_back(MouseButtonEvent{button, pressed, position});
}

void Input::InjectScroll(glm::vec2 delta) { TheState().queue.emplace_back(ScrollEvent{delta}); }

// Queues the touch and, when simulation is on, the matching mouse event. Only the first finger
// down is followed; others stay plain touches until it lifts and a new finger goes down. The mouse
// release is not held back as a tap's touch end is, so a quick tap can give mouse down and up in
// the same frame.
void Input::InjectTouch(int fingerId, Touch::Phase phase, glm::vec2 position) {
    State& s = TheState();
    s.queue.emplace_back(TouchEvent{fingerId, phase, position});
    if (!s.simulateMouse) return;
    if (phase == Touch::Phase::Began && s.primaryFinger < 0) {
        s.primaryFinger = fingerId;
        s.queue.emplace_back(MouseButtonEvent{0, true, position});
    } else if (fingerId == s.primaryFinger) {
        if (phase == Touch::Phase::Ended || phase == Touch::Phase::Canceled) {
            s.primaryFinger = -1;
            s.queue.emplace_back(MouseButtonEvent{0, false, position});
        } else {
            s.queue.emplace_back(MouseMoveEvent{position});
        }
    }
}

void Input::InjectKey(KeyCode key, bool pressed) {
    Key(key);  // rejects unknown codes now rather than at BeginFrame
    TheState().queue.emplace_back(KeyEvent{key, pressed});
}

void Input::InjectText(std::string_view utf8) { TheState().queue.emplace_back(TextEvent{std::string(utf8)}); }

void Input::InjectButton(std::string_view buttonName, bool pressed) {
    FindButton(buttonName);  // throws for a name that is not a button
    TheState().queue.emplace_back(VirtualButtonEvent{pressed});
}

// Bypasses the queue, so the getters return the new size straight away. Negative values become 0.
void Input::SetScreen(int width, int height, float dpi) {
    State& s = TheState();
    s.screenWidth = std::max(width, 0);
    s.screenHeight = std::max(height, 0);
    s.screenDpi = std::max(dpi, 0.0f);
}

// The order matters: edges, scroll, text and finished touches of the last frame are cleared first,
// then events are applied, and the jump button and axes are worked out last because they read the
// updated keys.
void Input::BeginFrame(float deltaSeconds) {
    State& s = TheState();
    for (auto& button : s.mouse) button.NewFrame();
    for (auto& key : s.keys) key.NewFrame();
    s.scroll = glm::vec2(0.0f);
    s.text.clear();
    // A lifted finger stays listed for the frame that reports its end and goes at the start of the
    // next.
    std::erase_if(s.touches, [](const Touch& t) {
        return t.phase == Touch::Phase::Ended || t.phase == Touch::Phase::Canceled;
    });
    // Surviving fingers start as unmoved; a finger that sends no event this frame keeps this
    // phase.
    for (auto& touch : s.touches) {
        touch.phase = Touch::Phase::Stationary;
        touch.deltaPosition = glm::vec2(0.0f);
    }
    // Only the edge flags are cleared. The hold count carries over, since a control may stay
    // pressed for many frames.
    s.virtualJumpPressed = s.virtualJumpReleased = false;
    std::vector<Event> events;
    // Empties the queue before applying, so an end that Apply postpones lands in the next frame's
    // queue and cannot disturb this loop.
    events.swap(s.queue);
    bool pointerUsed = false;
    for (const auto& event : events) {
        // Mouse events simulated from a finger count as pointer use too; scrolling, keys and text
        // do not.
        pointerUsed = pointerUsed || std::holds_alternative<MouseMoveEvent>(event) ||
                      std::holds_alternative<MouseButtonEvent>(event) || std::holds_alternative<TouchEvent>(event);
        Apply(event);
    }
    Gamepad::BeginFrame(pointerUsed);
    static const ButtonState kNotHeld;
    const ButtonState& space = s.keysTyping ? kNotHeld : Key(KeyCode::Space);
    // Read before held is overwritten, because both edges below compare with the previous frame.
    bool wasHeld = s.jump.held;
    s.jump.held = space.held || s.virtualJumpHolds > 0;
    // A key or a control tapped within one frame still counts as a press and a release.
    s.jump.down = !wasHeld && (s.jump.held || space.down || s.virtualJumpPressed);
    // Needs every holder gone: letting go of the space key while an on-screen control is pressed
    // gives no up. A control tapped within one frame ends with no holds but both flags set, so
    // down and up are both reported.
    s.jump.up = !s.jump.held && (wasHeld || space.up || s.virtualJumpReleased);
    Smooth(s.horizontal, deltaSeconds);
    Smooth(s.vertical, deltaSeconds);
}

// Discards queued events and held buttons, and also puts the screen size, touch simulation and
// typing flag back to their defaults, so a caller with a real window has to call SetScreen again.
void Input::Reset() {
    TheState() = State{};
    Gamepad::Reset();
}

}  // namespace engine
