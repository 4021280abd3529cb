#pragma once
// A camera that trails a target (a car) at the offset it had at start, in world axes: the offset
// does not turn with the target. Position and aim ease towards the wanted ones every physics step.

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/transform.hpp"

namespace game {

class CameraFollow : public engine::Component {
public:
    engine::Ref<engine::Transform> carTransform;
    float followSpeed = 2;  // 1..10
    float lookSpeed = 5;    // 1..10

    glm::vec3 initialCameraPosition{0};
    glm::vec3 initialCarPosition{0};
    glm::vec3 absoluteInitCameraPosition{0};

protected:
    void Start() override;
    void FixedUpdate() override;
};

}  // namespace game
