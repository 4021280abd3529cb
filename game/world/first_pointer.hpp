#pragma once
// The first finger on the screen, or on a desktop without touches the primary mouse button read
// as one: pressed = Began, held and moved = Moved, held still = Stationary, released = Ended. The
// look and orbit cameras read only this one pointer.

#include <optional>

#include "engine/input/touch.hpp"

namespace game {

std::optional<engine::Touch> FirstPointer();

}  // namespace game
