#pragma once
// Clips the drawing and the pointer hits of its subtree to its own rectangle (scroll views'
// viewports, text areas).

#include "engine/core/component.hpp"

namespace engine {

class RectMask : public Component {};

}  // namespace engine
