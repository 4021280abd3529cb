#pragma once
// A capsule that moves only when told to, sliding along what it meets: the walking character.
// Move() sweeps the capsule through the world at once (no waiting for a physics step), steps up
// ledges no higher than StepOffset(), walks up slopes no steeper than SlopeLimit(), slides down
// steeper ones, and reports where it was blocked. It has no gravity of its own: the caller adds
// a downward motion each frame, and IsGrounded() tells whether the last Move ended on ground.
//
//     auto controller = player->AddComponent<CharacterController>();
//     controller->Move(move * speed * Time::DeltaTime());
//     velocity.y += gravity * Time::DeltaTime();
//     controller->Move(velocity * Time::DeltaTime());
//     if (controller->IsGrounded()) ...
//
// The capsule stands along the world Y axis around the object's position plus Center(), whatever
// the object's rotation (a character turns about Y only). Rigid bodies collide with it as with
// a kinematic body; it is not pushed by them. The moves are our own sweeps of the capsule
// through Bullet's world (not Bullet's kinematic character, which moves only inside a step and
// brings its own gravity).

#include <memory>

#include <glm/glm.hpp>

#include "engine/core/component.hpp"

namespace engine {

// Which sides the last Move was blocked on (bit set).
enum CollisionFlags : unsigned {
    CollisionFlagsNone = 0,
    CollisionFlagsSides = 1,
    CollisionFlagsAbove = 2,
    CollisionFlagsBelow = 4,
};

class CharacterController : public Component {
public:
    CharacterController();
    ~CharacterController() override;

    // Moves by `motion` (world units); returns where it was blocked.
    CollisionFlags Move(const glm::vec3& motion);
    // Move(speed * deltaTime) plus gravity, for simple walkers: `speed` in units per second,
    // its y ignored. Returns IsGrounded().
    bool SimpleMove(const glm::vec3& speed);

    bool IsGrounded() const { return (flags_ & CollisionFlagsBelow) != 0; }
    CollisionFlags Flags() const { return flags_; }
    // Actual motion of the last Move divided by the frame time.
    glm::vec3 Velocity() const { return velocity_; }

    float Height() const { return height_; }
    void SetHeight(float height);
    float Radius() const { return radius_; }
    void SetRadius(float radius);
    const glm::vec3& Center() const { return center_; }
    void SetCenter(const glm::vec3& center);
    // Degrees from horizontal (45 by default).
    float SlopeLimit() const { return slopeLimit_; }
    void SetSlopeLimit(float degrees) { slopeLimit_ = degrees; }
    // Highest ledge stepped onto while walking (0.3 by default).
    float StepOffset() const { return stepOffset_; }
    void SetStepOffset(float height) { stepOffset_ = height; }
    // Gap kept to surfaces (0.02 by default).
    float SkinWidth() const { return skinWidth_; }
    void SetSkinWidth(float width) { skinWidth_ = width; }
    // Moves shorter than this are skipped (0.0001 by default).
    float MinMoveDistance() const { return minMoveDistance_; }
    void SetMinMoveDistance(float distance) { minMoveDistance_ = distance; }

    // --- used by the physics world ---
    struct Impl;

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    void RebuildShape();

    float height_ = 2.0f;
    float radius_ = 0.5f;
    glm::vec3 center_{0.0f};
    float slopeLimit_ = 45.0f;
    float stepOffset_ = 0.3f;
    float skinWidth_ = 0.02f;
    float minMoveDistance_ = 0.0001f;
    CollisionFlags flags_ = CollisionFlagsNone;
    glm::vec3 velocity_{0.0f};
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
