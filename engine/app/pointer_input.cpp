#include "engine/app/pointer_input.hpp"

#include "engine/input/gamepad.hpp"
#include "engine/input/input.hpp"
#include "engine/ui/event_system.hpp"

namespace engine {
namespace {
TouchPhase PhaseOf(Touch::Phase phase) {
    switch (phase) {
        case Touch::Phase::Began: return TouchPhase::Began;
        case Touch::Phase::Moved: return TouchPhase::Moved;
        case Touch::Phase::Stationary: return TouchPhase::Stationary;
        case Touch::Phase::Ended: return TouchPhase::Ended;
        case Touch::Phase::Canceled: return TouchPhase::Canceled;
    }
    // Reached only by a value outside the enum; the touch then counts as cancelled.
    return TouchPhase::Canceled;
}

struct KeyPair {
    KeyCode key;
    UiKey ui;
};
constexpr KeyPair kEditingKeys[] = {
    {KeyCode::Backspace, UiKey::Backspace}, {KeyCode::Delete, UiKey::Delete}, {KeyCode::LeftArrow, UiKey::Left},
    {KeyCode::RightArrow, UiKey::Right},    {KeyCode::Home, UiKey::Home},     {KeyCode::End, UiKey::End},
    {KeyCode::Return, UiKey::Enter},        {KeyCode::Escape, UiKey::Escape}, {KeyCode::UpArrow, UiKey::Up},
    {KeyCode::DownArrow, UiKey::Down},      {KeyCode::Space, UiKey::Space},
};
// The pad in the menus: the d-pad moves the focus (its first press shows it, as Tab does), A
// presses as Enter does, B goes back as Escape does.
void AddPadKeys(std::vector<UiKey>& keys) {
    struct PadKey {
        GamepadButton button;
        UiKey key;
    };
    constexpr PadKey kPadKeys[] = {
        {GamepadButton::DPadUp, UiKey::Up},     {GamepadButton::DPadDown, UiKey::Down},
        {GamepadButton::DPadLeft, UiKey::Left}, {GamepadButton::DPadRight, UiKey::Right},
        {GamepadButton::A, UiKey::Enter},       {GamepadButton::B, UiKey::Escape},
    };
    EventSystem* events = EventSystem::Current();
    bool focusShown = events && events->FocusVisible();
    for (const auto& [button, key] : kPadKeys) {
        if (!Gamepad::GetButtonDown(button)) continue;
        bool arrow = key == UiKey::Up || key == UiKey::Down || key == UiKey::Left || key == UiKey::Right;
        if (arrow && !focusShown) {
            keys.push_back(key == UiKey::Up || key == UiKey::Left ? UiKey::BackTab : UiKey::Tab);
            focusShown = true;
        } else {
            keys.push_back(key);
        }
    }
}
}  // namespace

PointerFrame PointerInput::Next() {
    PointerFrame frame;
    glm::vec3 mouse = Input::MousePosition();
    frame.position = {mouse.x, mouse.y};
    frame.primaryHeld = Input::GetMouseButton(0);
    if (releaseNext_) {
        releaseNext_ = false;  // the held frame went out; this one carries the real state
    } else if (Input::GetMouseButtonDown(0) && !frame.primaryHeld) {
        frame.primaryHeld = true;
        releaseNext_ = true;
    }
    frame.scrollDelta = Input::MouseScrollDelta();
    for (const Touch& touch : Input::Touches()) frame.touches.push_back({touch.fingerId, touch.position, PhaseOf(touch.phase)});
    frame.text = Input::InputString();
    for (const auto& [key, ui] : kEditingKeys)
        if (Input::GetKeyDown(key)) frame.keys.push_back(ui);
    if (Gamepad::MenuNavigation()) AddPadKeys(frame.keys);
    if (Input::GetKeyDown(KeyCode::Tab)) {
        bool shift = Input::GetKey(KeyCode::LeftShift) || Input::GetKey(KeyCode::RightShift);
        frame.keys.push_back(shift ? UiKey::BackTab : UiKey::Tab);
    }
    return frame;
}

}  // namespace engine
