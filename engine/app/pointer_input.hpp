#pragma once
// The frame's pointer input as the UI takes it: engine/input's state (mouse position and primary
// button, wheel, touches, typed text, the editing keys pressed this frame) as one PointerFrame
// for EventSystem::FeedInput. The frame composer's input step uses it.
//
// A press and release that arrive within one frame (a quick click, xdotool's click) reach the UI
// as a press in that frame and the release in the next, so that the click is not lost.

#include "engine/ui/pointer_frame.hpp"

namespace engine {

class PointerInput {
public:
    // The UI's input of the current frame (after Input::BeginFrame).
    PointerFrame Next();

private:
    bool releaseNext_ = false;
};

}  // namespace engine
