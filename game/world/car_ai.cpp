/*
 * Drives an object around a closed loop of waypoints, moving straight at the current one while its
 * heading catches up.
 */
#include "game/world/car_ai.hpp"

#include "engine/core/time.hpp"
#include "game/world/world_helpers.hpp"

namespace game {

void CarAi::Update() {
    if (waypoints.empty()) return;
    // The index is checked on each update, so a bad value or a shortened list restarts the route
    // at the first waypoint.
    if (currentWaypointIndex < 0 || currentWaypointIndex >= static_cast<std::int32_t>(waypoints.size()))
        currentWaypointIndex = 0;
    const auto& waypoint = waypoints[static_cast<std::size_t>(currentWaypointIndex)];
    if (!waypoint) return;
    float dt = engine::Time::DeltaTime();
    engine::Transform& self = Transform();
    glm::vec3 toWaypoint = waypoint->Position() - self.Position();
    float distance = glm::length(toWaypoint);
    // Avoids dividing by zero when the car is already on the waypoint.
    glm::vec3 dir = distance > 1e-5f ? toWaypoint / distance : glm::vec3(0);
    self.SetPosition(self.Position() + dir * speed * dt);
    self.SetRotation(SlerpRotation(self.Rotation(), LookRotation(dir), kTurnRate * dt));
    // Measured again after the move; with 4 waypoints, index 3 wraps to 0.
    if (glm::length(waypoint->Position() - self.Position()) < kArrivalDistance)
        currentWaypointIndex = (currentWaypointIndex + 1) % static_cast<std::int32_t>(waypoints.size());
}

}  // namespace game
