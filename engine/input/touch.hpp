#pragma once
// One finger on the screen as Input reports it for the current frame.

#include <glm/vec2.hpp>

namespace engine {

struct Touch {
    // Began (first frame), Moved or Stationary while down, Ended or Canceled in its last frame.
    enum class Phase { Began, Moved, Stationary, Ended, Canceled };

    int fingerId = 0;
    // Screen pixels, origin at the lower left, y up.
    glm::vec2 position{0.0f};
    // Movement since the previous frame.
    glm::vec2 deltaPosition{0.0f};
    Phase phase = Phase::Began;
};

}  // namespace engine
