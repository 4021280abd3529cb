/*
 * Times footsteps from the speed of a rigid body found on the same object at Start. While the body
 * is fast enough Update adds up frame time and plays a step at each full interval; without a body
 * it does nothing.
 */
#include "game/world/step_sound.hpp"

#include "engine/core/log.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/rigidbody.hpp"

namespace game {

void StepSound::Start() {
    if (!audioSource) audioSource = GetComponent<engine::AudioSource>();
    characterRigidbody = GetComponent<engine::Rigidbody>();
    if (!characterRigidbody) engine::Log::Error("Rigidbody eksik! Karaktere bir Rigidbody ekleyin.");
}

void StepSound::Update() {
    if (!characterRigidbody) return;
    // The length covers all three axes, so falling counts as movement too.
    if (glm::length(characterRigidbody->Velocity()) > movementThreshold) {
        stepTimer += engine::Time::DeltaTime();
        if (stepTimer >= stepInterval) {
            PlayFootstep(audioSource, stepSounds, random_);
            stepTimer = 0;
        }
    } else {
        stepTimer = 0;
    }
}

}  // namespace game
