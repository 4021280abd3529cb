#pragma once
// What a pointer event handler learns about the pointer.

#include "engine/core/game_object.hpp"
#include <glm/glm.hpp>

namespace engine {

enum class PointerButton { Left, Right, Middle };

struct PointerEventData {
    glm::vec2 position{0};       // screen pixels, y up
    glm::vec2 delta{0};          // movement since the last frame
    glm::vec2 pressPosition{0};
    glm::vec2 scrollDelta{0};
    PointerButton button = PointerButton::Left;
    bool dragging = false;
    bool isTouch = false;
    int clickCount = 0;
    Ref<GameObject> pointerEnter;  // the top-most object under the pointer
    Ref<GameObject> pointerPress;  // the object that received the press
};

}  // namespace engine
