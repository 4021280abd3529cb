#pragma once
// The on-screen keyboard that phones show while a text input has the focus. Input fields ask
// for it; the platform layer listens to OnVisibilityChanged and shows its keyboard (or starts
// text input on a desktop). Main thread only.

#include <string>

#include "engine/async/event.hpp"

namespace engine {

class ScreenKeyboard {
public:
    static void Open(const std::string& text, bool multiline);
    static void Close();
    static bool IsVisible();
    static bool IsMultiline();
    // The text the keyboard was opened with.
    static const std::string& InitialText();
    static Event<bool>& OnVisibilityChanged();
};

}  // namespace engine
