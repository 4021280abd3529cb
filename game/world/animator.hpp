#pragma once
// A tiny animator: named bool parameters, and a walk cycle that swings the limbs it is given
// while "IsWalking" is true and eases them back to rest when it is false.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/transform.hpp"

namespace game {

class Animator : public engine::Component {
public:
    static constexpr std::string_view kIsWalking = "IsWalking";

    void SetBool(std::string_view name, bool value);
    // False for a parameter never set.
    bool GetBool(std::string_view name) const;

    // Limbs swung about their local x axis: legs opposite to each other, arms opposite to legs.
    engine::Ref<engine::Transform> leftLeg, rightLeg, leftArm, rightArm;
    float swingDegrees = 35;
    float stepsPerSecond = 2;  // full cycles per second

protected:
    void Update() override;

private:
    std::vector<std::pair<std::string, bool>> bools_;
    float phase_ = 0;  // radians
    float weight_ = 0;  // 0 at rest, 1 walking
};

}  // namespace game
