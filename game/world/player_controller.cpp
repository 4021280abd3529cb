/*
 * Turns joystick or keyboard axes into walking, and carries a vertical velocity from frame to
 * frame for jumps and falls. Update reads the ground state first, then walks, then applies jump
 * and gravity in a second Move, so isGrounded describes the character before this frame's
 * movement.
 */
#include "game/world/player_controller.hpp"

#include <cmath>

#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"
#include "engine/input/input.hpp"
#include "engine/physics/character_controller.hpp"
#include "game/world/animator.hpp"

namespace game {

void PlayerController::Start() {
    controller = GetComponent<engine::CharacterController>();
    animator = GetComponent<Animator>();
    if (!audioSource) engine::Log::Error("AudioSource eksik! Adım seslerini çalmak için bir AudioSource ekleyin.");
}

glm::vec2 PlayerController::ReadAxes() const {
    glm::vec2 axes(0);
    if (joystick) axes = {joystick->Horizontal(), joystick->Vertical()};
    // The comparison is exact: the slightest joystick deflection shuts the keyboard out for that
    // frame.
    if (useKeyboardAxes && axes == glm::vec2(0))
        axes = {engine::Input::GetAxis("Horizontal"), engine::Input::GetAxis("Vertical")};
    return axes;
}

void PlayerController::Update() {
    float dt = engine::Time::DeltaTime();
    isGrounded = controller && controller->IsGrounded();
    // Without this reset gravity would pile up while standing, and stepping off a ledge would
    // start at a high fall speed.
    if (isGrounded && velocity.y < 0) velocity.y = kGroundedPush;

    glm::vec2 axes = ReadAxes();
    const engine::Transform& body = Transform();
    glm::vec3 move = axes.x * body.Right() + axes.y * body.Forward();

    if (glm::length(move) > kWalkingThreshold) {
        if (animator) animator->SetBool(Animator::kIsWalking, true);
        stepTimer += dt;
        if (stepTimer >= stepInterval) {
            PlayFootstep(audioSource, stepSounds, random_);
            stepTimer = 0;
        }
    } else {
        if (animator) animator->SetBool(Animator::kIsWalking, false);
        // Stopping discards the partial interval, so the first footstep comes a full stepInterval
        // after walking resumes.
        stepTimer = 0;
    }

    if (controller) controller->Move(move * speed * dt);

    // Launch speed that peaks at jumpHeight: 1.5 * -2 * -9.81 = 29.43, whose root is about 5.42.
    // Gravity must be negative, or the root has no real value.
    if (engine::Input::GetButtonDown("Jump") && isGrounded) velocity.y = std::sqrt(jumpHeight * -2.0f * gravity);

    velocity.y += gravity * dt;
    if (controller) controller->Move(velocity * dt);
}

}  // namespace game
