#pragma once
// The input the UI reads each frame, as its feeder (the input module, or a test) hands it to the
// EventSystem. Positions are screen pixels with the origin at the lower left and y up (flip the
// y of window systems that count from the top). Touches and the mouse are treated alike: while a
// touch is down, the first touch is the pointer.

#include <string>
#include <vector>

#include <glm/glm.hpp>

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct UiTouch {
    int fingerId = 0;
    glm::vec2 position{0};
    TouchPhase phase = TouchPhase::Began;
};

// Keys that edit text or move the focus (BackTab is Shift+Tab).
enum class UiKey { Backspace, Delete, Left, Right, Home, End, Enter, Escape, Tab, BackTab, Up, Down, Space };

struct PointerFrame {
    glm::vec2 position{0};
    bool primaryHeld = false;     // the primary mouse button
    glm::vec2 scrollDelta{0};     // wheel notches; y > 0 scrolls towards the top of the content
    std::vector<UiTouch> touches; // non-empty: the first touch overrides position and button
    std::string text;             // UTF-8 typed this frame
    std::vector<UiKey> keys;      // editing keys pressed this frame, in order
};

}  // namespace engine
