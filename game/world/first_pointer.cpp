/*
 * Returns the first touch if there is one, and otherwise builds a touch from the mouse. The static
 * frame number, sample and previous position are shared by all callers: the first mouse read of a
 * frame computes the sample and later ones get the stored copy.
 */
#include "game/world/first_pointer.hpp"

#include <cstdint>

#include "engine/core/time.hpp"
#include "engine/input/input.hpp"

namespace game {

std::optional<engine::Touch> FirstPointer() {
    if (engine::Input::TouchCount() > 0) return engine::Input::GetTouch(0);
    // The mouse's movement is measured between frames, so every reader of one frame sees the
    // same sample.
    static std::int64_t frame = -1;
    static std::optional<engine::Touch> sample;
    static glm::vec2 previous{0};
    if (frame == engine::Time::FrameCount()) return sample;
    frame = engine::Time::FrameCount();
    glm::vec2 position(engine::Input::MousePosition());
    bool down = engine::Input::GetMouseButtonDown(0), up = engine::Input::GetMouseButtonUp(0);
    if (!down && !up && !engine::Input::GetMouseButton(0)) {
        sample.reset();
    } else {
        engine::Touch touch;
        touch.fingerId = -1;
        touch.position = position;
        // A new press starts with no movement; while held, going from (100, 50) to (104, 50) gives
        // (4, 0).
        touch.deltaPosition = down ? glm::vec2(0) : position - previous;
        // Tested before the release, so a press and release within one frame read as Began.
        if (down) {
            touch.phase = engine::Touch::Phase::Began;
        } else if (up) {
            touch.phase = engine::Touch::Phase::Ended;
        } else {
            touch.phase = touch.deltaPosition != glm::vec2(0) ? engine::Touch::Phase::Moved
                                                              : engine::Touch::Phase::Stationary;
        }
        sample = touch;
    }
    previous = position;
    return sample;
}

}  // namespace game
