#pragma once
// The frame's pointer input as the UI takes it: engine/input's state (mouse position and primary
// button, wheel, touches, typed text, the editing keys pressed this frame) as one PointerFrame
// for EventSystem::FeedInput. The frame composer's input step uses it.

#include "engine/ui/pointer_frame.hpp"

namespace engine {

PointerFrame ReadPointerFrame();

}  // namespace engine
