#pragma once
// Footsteps for a body moved by physics: while its rigid body moves faster than
// movementThreshold a footstep plays every stepInterval.

#include <random>

#include "engine/core/component.hpp"
#include "game/world/footsteps.hpp"

namespace engine {
class Rigidbody;
}

namespace game {

class StepSound : public engine::Component {
public:
    engine::Ref<engine::AudioSource> audioSource;  // none: the one on this object
    ClipList stepSounds;
    float stepInterval = 0.5f;
    float movementThreshold = 0.1f;  // units per second
    engine::Ref<engine::Rigidbody> characterRigidbody;
    float stepTimer = 0;

protected:
    void Start() override;
    void Update() override;

private:
    std::minstd_rand random_{std::random_device{}()};
};

}  // namespace game
