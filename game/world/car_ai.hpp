#pragma once
// A car that drives itself from waypoint to waypoint at a steady speed, turning smoothly
// towards the next one and starting over after the last.

#include <cstdint>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/transform.hpp"

namespace game {

class CarAi : public engine::Component {
public:
    static constexpr float kArrivalDistance = 1.0f;
    static constexpr float kTurnRate = 5.0f;  // slerp factor per second

    std::vector<engine::Ref<engine::Transform>> waypoints;
    std::int32_t currentWaypointIndex = 0;
    float speed = 10;

protected:
    void Update() override;
};

}  // namespace game
