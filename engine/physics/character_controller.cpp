/*
 * Moves an upright capsule by sweeping it through the Bullet world, with no physics step involved.
 * A move starts from the Transform, is pushed out of overlaps, lifts by the step height, slides
 * horizontally, then goes down by the fall plus that lift. The result goes to both the Bullet
 * object and the Transform. The flags stored by one move tell the next whether it began on the
 * ground. Enabling registers the component with a world, and size changes rebuild the Bullet
 * object there.
 */
#include "engine/physics/character_controller.hpp"

#include <algorithm>
#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/detail/physics_world.hpp"

namespace engine {

namespace {

// Limits the contacts handled per pass; motion still left after the fourth is dropped, so a tight
// corner cannot loop forever.
constexpr int kSlideIterations = 4;

// Removes the part of `v` along `normal`, which must have unit length: (1, -1, 0) on a floor with
// normal (0, 1, 0) becomes (1, 0, 0).
glm::vec3 ProjectOnPlane(const glm::vec3& v, const glm::vec3& normal) {
    return v - normal * glm::dot(v, normal);
}

}  // namespace

CharacterController::CharacterController() : impl_(std::make_unique<Impl>()) {}

CharacterController::~CharacterController() {
    if (impl_->world) impl_->world->Remove(*this);
}

void CharacterController::OnEnable() {
    Scene* scene = GameObject().Scene();
    PhysicsWorld::Of(scene ? scene : &SceneManager::ActiveScene()).Add(*this);
}

void CharacterController::OnDisable() {
    if (impl_->world) impl_->world->Remove(*this);
}

void CharacterController::SetHeight(float height) {
    height_ = height;
    RebuildShape();
}

void CharacterController::SetRadius(float radius) {
    radius_ = radius;
    RebuildShape();
}

void CharacterController::SetCenter(const glm::vec3& center) {
    center_ = center;
    RebuildShape();
}

void CharacterController::RebuildShape() {
    PhysicsWorld* world = impl_->world;
    if (!world) return;
    // Bullet's world holds a plain pointer to the object, so it has to be taken out before the
    // assignments below destroy it and its shape.
    if (impl_->object) world->Dynamics().removeCollisionObject(impl_->object.get());
    float radius = std::max(1e-3f, radius_);
    // btCapsuleShape wants the height without the caps: height 2 and radius 0.5 give 1. A height
    // below the diameter gives 0, a sphere.
    float cylinder = std::max(0.0f, height_ - 2 * radius);
    impl_->shape = std::make_unique<btCapsuleShape>(radius, cylinder);
    impl_->object = std::make_unique<btCollisionObject>();
    impl_->object->setCollisionShape(impl_->shape.get());
    impl_->object->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
    impl_->object->setActivationState(DISABLE_DEACTIVATION);
    impl_->object->setUserIndex(kCharacterObject);
    impl_->object->setUserPointer(this);
    auto& t = Transform();
    // The capsule stays upright; the object's rotation only turns the centre offset.
    impl_->object->setWorldTransform(
        btTransform(btQuaternion::getIdentity(), [&] {
            glm::vec3 p = t.Position() + t.Rotation() * center_;
            return btVector3(p.x, p.y, p.z);
        }()));
    world->Dynamics().addCollisionObject(impl_->object.get(), btBroadphaseProxy::CharacterFilter,
                                         btBroadphaseProxy::AllFilter);
}

CollisionFlags CharacterController::Move(const glm::vec3& motion) {
    PhysicsWorld* world = impl_->world;
    auto& t = Transform();
    float dt = Time::DeltaTime();
    if (!world || !impl_->object) {
        // Not in a world (inactive): move freely, as nothing can block it.
        t.SetPosition(t.Position() + motion);
        flags_ = CollisionFlagsNone;
        velocity_ = dt > 0 ? motion / dt : glm::vec3(0.0f);
        return flags_;
    }
    // Applies pending collider changes first, so the sweeps meet current shapes.
    world->Refresh();
    glm::vec3 offset = t.Rotation() * center_;
    glm::vec3 start = t.Position() + offset;
    // Overlaps are resolved before sweeping, because a sweep ignores surfaces that the motion
    // leaves.
    glm::vec3 position = world->Depenetrate(*impl_->object, start);
    const btConvexShape& shape = *impl_->shape;
    const btCollisionObject* self = impl_->object.get();

    unsigned flags = CollisionFlagsNone;
    // The slope limit as the smallest up-component a ground normal may have: 45 degrees gives
    // about 0.707, so a 30-degree slope (0.866) is walkable.
    float walkable = std::cos(glm::radians(std::clamp(slopeLimit_, 0.0f, 90.0f)));
    float skin = std::max(0.0f, skinWidth_);
    // Still the previous move's result, as `flags_` is overwritten only at the end.
    bool wasGrounded = IsGrounded();
    // Edges higher than a step above where this move began are walls, not ground.
    float startFeet = position.y - std::max(height_, 2 * radius_) * 0.5f;

    // Moves `delta` from `position`, sliding along what it meets. `vertical` passes stop on
    // walkable ground instead of sliding down it.
    auto slide = [&](glm::vec3 delta, bool vertical) {
        for (int i = 0; i < kSlideIterations; ++i) {
            float length = glm::length(delta);
            if (length < 1e-6f) return;
            PhysicsWorld::SweepHit hit;
            if (!world->Sweep(shape, self, position, position + delta, hit)) {
                position += delta;
                return;
            }
            glm::vec3 direction = delta / length;
            // Stops a skin width short of the contact and never moves backwards: length 1, hit at
            // 0.5 and skin 0.02 give 0.48, leaving 0.52 to slide.
            float travel = std::max(0.0f, hit.fraction * length - skin);
            position += direction * travel;
            glm::vec3 n = hit.normal;
            bool ground = n.y >= walkable && n.y > 1e-3f;
            if (!ground && vertical && delta.y < 0 && n.y > 1e-3f && hit.point.y <= startFeet + stepOffset_ + 1e-3f) {
                // The round bottom resting on an edge: the contact normal leans, but what counts
                // is the face under the contact (a ledge's top, or a steep slope).
                glm::vec3 inward(position.x - hit.point.x, 0.0f, position.z - hit.point.z);
                float inwardLength = glm::length(inward);
                // The probe starts 0.05 above the contact and is shifted 0.02 away from the
                // capsule's axis, over the ledge, so the short ray down finds its top and not its
                // edge.
                glm::vec3 probe = hit.point + glm::vec3(0.0f, 0.05f, 0.0f);
                if (inwardLength > 1e-4f) probe -= inward / inwardLength * 0.02f;
                if (world->SurfaceUpBelow(probe, 0.1f, self) >= walkable) {
                    ground = true;
                    n = glm::vec3(0.0f, 1.0f, 0.0f);
                }
            }
            if (ground) flags |= CollisionFlagsBelow;
            else if (n.y < -0.7f) flags |= CollisionFlagsAbove;
            else flags |= CollisionFlagsSides;
            glm::vec3 rest = direction * (length - travel);
            if (vertical) {
                // Landing on walkable ground ends the fall; projecting the rest would make a
                // standing character creep downhill.
                if (ground && rest.y < 0) return;
                delta = ProjectOnPlane(rest, n);
            } else if (ground) {
                // On a 30-degree slope a remaining (1, 0, 0) becomes about (0.75, 0.43, 0).
                delta = ProjectOnPlane(rest, n);  // walks up (or down) the slope
            } else {
                // Walls and steep slopes block sideways only: never climb them.
                glm::vec3 flat(n.x, 0.0f, n.z);
                float flatLength = glm::length(flat);
                glm::vec3 wall = flatLength > 1e-4f ? flat / flatLength : n;
                delta = ProjectOnPlane(rest, wall);
                // The flattened normal leaves the vertical part untouched, so a climb begun on a
                // walkable slope is cancelled here on reaching a wall.
                if (delta.y > 0 && !ground) delta.y = 0;
            }
        }
    };

    glm::vec3 horizontal(motion.x, 0.0f, motion.z);
    bool walking = glm::length(horizontal) > 1e-6f;
    float stepUp = 0.0f;
    if (walking && stepOffset_ > 0 && motion.y <= 0) {
        glm::vec3 before = position;
        PhysicsWorld::SweepHit hit;
        glm::vec3 up(0.0f, stepOffset_, 0.0f);
        // Under a low ceiling the lift is cut short. The skin is converted to a fraction of the
        // sweep: 0.02 of 0.3 is about 0.067.
        if (world->Sweep(shape, self, position, position + up, hit))
            position += up * std::max(0.0f, hit.fraction - skin / stepOffset_);
        else
            position += up;
        stepUp = position.y - before.y;
    }
    if (walking) slide(horizontal, false);
    // Takes back the lift actually gained: with a lift of 0.3 and motion.y of -0.1 it sweeps down
    // 0.4, and a 0.2 ledge now underfoot stops it early.
    slide(glm::vec3(0.0f, motion.y - stepUp, 0.0f), true);
    // Keep to the ground when walking down a slope or off a low step.
    if (!(flags & CollisionFlagsBelow) && wasGrounded && motion.y <= 0 && walking && stepOffset_ > 0) {
        PhysicsWorld::SweepHit hit;
        glm::vec3 down(0.0f, -stepOffset_, 0.0f);
        // The drop is kept only if it finds walkable ground within a step; otherwise the position
        // stays and the character is airborne.
        if (world->Sweep(shape, self, position, position + down, hit) && hit.normal.y >= walkable) {
            position += down * std::max(0.0f, hit.fraction - skin / stepOffset_);
            flags |= CollisionFlagsBelow;
        }
    }

    world->UpdateObject(*impl_->object, position);
    t.SetPosition(position - offset);
    flags_ = CollisionFlags(flags);
    // `start` predates the push out of overlaps, so that push counts towards the velocity.
    velocity_ = dt > 0 ? (position - start) / dt : glm::vec3(0.0f);
    return flags_;
}

// No fall speed is carried between calls: with default gravity and a 0.02 s frame, each call asks
// for 0.196 down.
bool CharacterController::SimpleMove(const glm::vec3& speed) {
    float dt = Time::DeltaTime();
    glm::vec3 motion(speed.x * dt, 0.0f, speed.z * dt);
    // A steady fall of one g-second per second: enough to keep a walker on the ground.
    motion.y = Physics::Gravity().y * dt;
    Move(motion);
    return IsGrounded();
}

}  // namespace engine
