/*
 * Reads the waypoint's position from its transform on every call.
 */
#include "game/world/car_node.hpp"

#include "engine/core/transform.hpp"

namespace game {

glm::vec3 carNode::getPosition() const { return Transform().Position(); }

}  // namespace game
