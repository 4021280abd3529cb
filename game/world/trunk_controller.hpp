#pragma once
// Two trunk lids that swing open and shut from one button. Each frame a lid moves a fraction
// (frame time x openCloseSpeed) of the way to its target, so a press during the motion simply
// turns it round.

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/button.hpp"

namespace game {

class TrunkController : public engine::Component {
public:
    engine::Ref<engine::Transform> trunk1;
    engine::Ref<engine::Transform> trunk2;
    engine::Ref<engine::Button> trunkButton;
    // Local Euler angles in degrees.
    glm::vec3 trunk1ClosedRotation{0, 0, 0};
    glm::vec3 trunk1OpenRotation{-70, 0, 0};
    glm::vec3 trunk2ClosedRotation{0, 0, 0};
    glm::vec3 trunk2OpenRotation{-80, 0, 0};
    float openCloseSpeed = 2;

    bool areTrunksOpen = false;
    glm::quat trunk1TargetRotation{1, 0, 0, 0};
    glm::quat trunk2TargetRotation{1, 0, 0, 0};

    void ToggleTrunks();

protected:
    void Start() override;
    void Update() override;
};

}  // namespace game
