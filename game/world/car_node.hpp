#pragma once
// A waypoint of a road graph: links to the previous and next waypoints and one side link.

#include <glm/glm.hpp>

#include "engine/core/component.hpp"

namespace game {

class carNode : public engine::Component {
public:
    engine::Ref<carNode> previousWaypont;
    engine::Ref<carNode> nextWaypoint;
    engine::Ref<carNode> link;

    // The node's own world position.
    glm::vec3 getPosition() const;
};

}  // namespace game
