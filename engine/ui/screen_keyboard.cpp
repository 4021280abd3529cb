/*
 * Keeps one shared keyboard state and raises the event only when visibility flips; showing a
 * keyboard is left to listeners.
 */
#include "engine/ui/screen_keyboard.hpp"

namespace engine {
namespace {
struct KeyboardState {
    bool visible = false;
    bool multiline = false;
    std::string text;
    Event<bool> changed;
};
KeyboardState& State() {
    static KeyboardState state;
    return state;
}
}  // namespace

void ScreenKeyboard::Open(const std::string& text, bool multiline) {
    KeyboardState& s = State();
    // Text and mode are stored before the event, so listeners already read the new values. Opening
    // while visible replaces them without raising again.
    s.text = text;
    s.multiline = multiline;
    if (s.visible) return;
    s.visible = true;
    s.changed.Raise(true);
}

void ScreenKeyboard::Close() {
    KeyboardState& s = State();
    if (!s.visible) return;
    s.visible = false;
    s.changed.Raise(false);
}

bool ScreenKeyboard::IsVisible() { return State().visible; }
bool ScreenKeyboard::IsMultiline() { return State().multiline; }
const std::string& ScreenKeyboard::InitialText() { return State().text; }
Event<bool>& ScreenKeyboard::OnVisibilityChanged() { return State().changed; }

}  // namespace engine
