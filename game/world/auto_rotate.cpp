/*
 * Scales the turn by the frame time, so the speed holds at any frame rate.
 */
#include "game/world/auto_rotate.hpp"

#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"

namespace game {

void AutoRotate::Update() {
    Transform().Rotate(glm::vec3(0, 1, 0), rotationSpeed * engine::Time::DeltaTime(), engine::Space::Self);
}

}  // namespace game
