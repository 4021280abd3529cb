#pragma once
// The walking character in first person: the joystick (or, on a desktop, the WASD and arrow
// axes while the joystick is untouched) walks it along its own right and forward directions,
// "Jump" jumps from the ground, gravity pulls, and footsteps play while it walks. The move is
// not normalised: a diagonal deflection walks as far as the joystick says.

#include <random>

#include <glm/glm.hpp>

#include "engine/core/component.hpp"
#include "engine/ui/fixed_joystick.hpp"
#include "game/world/footsteps.hpp"

namespace engine {
class CharacterController;
}

namespace game {

class Animator;

class PlayerController : public engine::Component {
public:
    static constexpr float kWalkingThreshold = 0.1f;  // joystick deflection
    static constexpr float kGroundedPush = -2.0f;     // keeps the capsule pressed to the ground

    float speed = 5;
    float gravity = -9.81f;
    float jumpHeight = 1.5f;
    engine::Ref<engine::FixedJoystick> joystick;
    engine::Ref<engine::AudioSource> audioSource;
    ClipList stepSounds;
    float stepInterval = 0.5f;
    // Read the keyboard's "Horizontal" and "Vertical" axes while the joystick reads zero.
    bool useKeyboardAxes = true;

    engine::Ref<engine::CharacterController> controller;
    glm::vec3 velocity{0};
    bool isGrounded = false;
    engine::Ref<Animator> animator;
    float stepTimer = 0;

protected:
    void Start() override;
    void Update() override;

private:
    glm::vec2 ReadAxes() const;
    std::minstd_rand random_{std::random_device{}()};
};

}  // namespace game
