#pragma once
// Sliders that raise car bodies and tip them front to back. Each slider works from the body's
// initial pose, so height and tilt are independent of each other.

#include <vector>

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/slider.hpp"

namespace game {

class MultiCarSuspensionController : public engine::Component {
public:
    static constexpr float kLiftPerUnit = 0.5f;   // units of height per slider unit
    static constexpr float kTiltPerUnit = 10.0f;  // degrees about x per slider unit

    struct CarControl {
        engine::Ref<engine::Transform> carBody;
        engine::Ref<engine::Slider> verticalSlider;
        engine::Ref<engine::Slider> frontRearSlider;
        glm::vec3 initialPosition{0};
        glm::vec3 initialRotation{0};  // Euler degrees
    };

    std::vector<CarControl> cars;
    engine::Ref<engine::GameObject> suspensionPanel;

    void ToggleSuspensionPanel();
    void UpdateVerticalPosition(const CarControl& car, float value);
    void UpdateFrontRearHeight(const CarControl& car, float value);

protected:
    void Start() override;
};

}  // namespace game
