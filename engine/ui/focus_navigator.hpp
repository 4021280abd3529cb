#pragma once
// The order in which keys and gamepads walk the controls. A control can take the focus when it
// is an active, enabled, interactable Selectable on a screen canvas, visible (not faded out, not
// clipped away) and reachable: a tap at its centre would reach it. Whatever an open popup or
// panel covers with its backdrop is therefore skipped, so the focus stays within the top one.
// Reading order is top to bottom, and left to right within a row (controls whose centres lie
// within the first one's height).

#include <vector>

#include "engine/core/game_object.hpp"

namespace engine {

enum class FocusDirection { Up, Down, Left, Right };

class FocusNavigator {
public:
    // Every control that can take the focus now, in reading order.
    static std::vector<GameObject*> Focusable();
    // The control after (or before) `current` in reading order, wrapping around; the first (or
    // last) one when `current` is none or not focusable. Null when nothing can take the focus.
    static GameObject* Next(GameObject* current, bool forward);
    // The nearest control from `current` in a direction, preferring those in the same list or
    // row (the same layout group); null when there is none that way. Without a current control,
    // the first in reading order.
    static GameObject* InDirection(GameObject* current, FocusDirection direction);
};

}  // namespace engine
