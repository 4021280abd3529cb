#include "engine/physics/physics.hpp"

namespace engine {

namespace {
glm::vec3 gravity{0.0f, -9.81f, 0.0f};
}  // namespace

glm::vec3 Physics::Gravity() { return gravity; }
void Physics::SetGravity(const glm::vec3& value) { gravity = value; }

}  // namespace engine
