#pragma once
// A simple mover on a rigid body driven by the keyboard axes: "Vertical" pushes it along its own
// forward axis, "Horizontal" turns the two front wheel transforms.

#include "engine/core/component.hpp"
#include "engine/core/transform.hpp"

namespace engine {
class Rigidbody;
}

namespace game {

class Controller : public engine::Component {
public:
    engine::Ref<engine::Rigidbody> rb;
    engine::Ref<engine::Transform> FL;
    engine::Ref<engine::Transform> FR;
    float torque = 100;
    float maxAngle = 30;  // degrees

protected:
    void Start() override;
    void FixedUpdate() override;
};

}  // namespace game
