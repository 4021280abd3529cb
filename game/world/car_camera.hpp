#pragma once
// The orbit camera of one car: it starts behind and above the car; a finger drag (not one that
// starts on a control) swings it round the car and tips it between -40 and 80 degrees.

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/transform.hpp"

namespace game {

class CarCamera : public engine::Component {
public:
    static constexpr float kMinPitch = -40.0f;
    static constexpr float kMaxPitch = 80.0f;

    engine::Ref<engine::Transform> car;
    float sensitivityX = 2;
    float sensitivityY = 2;
    float distanceFromCar = 5;
    float heightOffset = 2;

    float currentRotationX = 0;  // yaw, degrees
    float currentRotationY = 0;  // pitch, degrees
    glm::vec2 touchStartPos{0};
    bool isTouching = false;

protected:
    void Start() override;
    void Update() override;
};

}  // namespace game
