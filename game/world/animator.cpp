/*
 * Drives a walk cycle from one sine wave: a phase that advances with time gives the angle, and a
 * weight that eases between 0 and 1 scales it.
 */
#include "game/world/animator.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/time.hpp"

namespace game {

void Animator::SetBool(std::string_view name, bool value) {
    for (auto& [key, stored] : bools_) {
        if (key == name) {
            stored = value;
            return;
        }
    }
    // Reached only when no entry matched, so a name is stored once.
    bools_.emplace_back(std::string(name), value);
}

bool Animator::GetBool(std::string_view name) const {
    for (const auto& [key, stored] : bools_) {
        if (key == name) return stored;
    }
    return false;
}

void Animator::Update() {
    float dt = engine::Time::DeltaTime();
    bool walking = GetBool(kIsWalking);
    // Blend in and out over about a fifth of a second so a stop does not snap.
    weight_ = std::clamp(weight_ + (walking ? dt : -dt) * 5.0f, 0.0f, 1.0f);
    // The phase freezes on stopping, so the limbs settle from where they are as the weight falls.
    // Wrapping at a full turn keeps the float small and precise.
    if (walking) phase_ = std::fmod(phase_ + dt * stepsPerSecond * 2 * std::numbers::pi_v<float>, 2 * std::numbers::pi_v<float>);
    float swing = std::sin(phase_) * swingDegrees * weight_;
    auto pose = [](const engine::Ref<engine::Transform>& limb, float degrees) {
        if (limb) limb->SetLocalEulerAngles({degrees, 0, 0});
    };
    pose(leftLeg, swing);
    pose(rightLeg, -swing);
    pose(leftArm, -swing * 0.8f);
    pose(rightArm, swing * 0.8f);
}

}  // namespace game
