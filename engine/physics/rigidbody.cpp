/*
 * Holds the settings of a simulated body and passes them on to the Bullet body kept in impl_,
 * which belongs to a physics world from OnEnable until OnDisable or destruction. Mass, kinematic
 * state and centre of mass go through Rebuild, which only marks work for the world, while damping,
 * gravity and constraints are applied to the existing body. Calls that push the body first obtain
 * it through Live; pose and velocity reads take it as it is and fall back on the Transform or
 * stored values. Bullet places a body at its centre of mass, so comOffset links that point to the
 * object's origin.
 */
#include "engine/physics/rigidbody.hpp"

#include <btBulletDynamicsCommon.h>

#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/detail/bullet_convert.hpp"
#include "engine/physics/detail/physics_world.hpp"

namespace engine {

using bt::ToBt;
using bt::ToGlm;

namespace {

// The Bullet body, built now if the world was waiting to (a body enabled this frame).
btRigidBody* Live(const Rigidbody::Impl& impl) {
    // Only a missing body triggers the refresh. The result may still be null, so callers have to
    // test it.
    if (impl.world && !impl.body) impl.world->Refresh();
    return impl.body.get();
}

}  // namespace

Rigidbody::Rigidbody() : impl_(std::make_unique<Impl>()) {}

Rigidbody::~Rigidbody() {
    // Members are destroyed after this body runs, so impl_ is still valid while the world removes
    // the body.
    if (impl_->world) impl_->world->Remove(*this);
}

void Rigidbody::OnEnable() {
    Scene* scene = GameObject().Scene();
    // An object without a scene joins the world of the active scene.
    PhysicsWorld::Of(scene ? scene : &SceneManager::ActiveScene()).Add(*this);
}

void Rigidbody::OnDisable() {
    if (impl_->world) impl_->world->Remove(*this);
}

void Rigidbody::Rebuild() {
    // The flag is set even without a world; MarkDirty is called only when there is one.
    impl_->dirty = true;
    if (impl_->world) impl_->world->MarkDirty();
}

void Rigidbody::SetMass(float kilograms) {
    if (kilograms == mass_) return;
    mass_ = kilograms;
    Rebuild();
}

void Rigidbody::SetDrag(float drag) {
    drag_ = drag;
    // Bullet multiplies velocity by (1 - damping)^dt, so this damping gives a decay of e^(-drag *
    // dt) whatever the step length. Drag 1 becomes damping 0.632, leaving 36.8% of the speed after
    // one second. Negative drag counts as 0.
    if (impl_->body)
        impl_->body->setDamping(1.0f - std::exp(-std::max(0.0f, drag_)), 1.0f - std::exp(-std::max(0.0f, angularDrag_)));
}

void Rigidbody::SetAngularDrag(float drag) {
    angularDrag_ = drag;
    // setDamping takes both values together, so the linear drag is passed again unchanged.
    SetDrag(drag_);
}

void Rigidbody::SetUseGravity(bool use) {
    useGravity_ = use;
    if (impl_->body) {
        int flags = impl_->body->getFlags();
        // With this flag set, Bullet does not overwrite the body's own gravity when the body is
        // added or the world's gravity changes. The vector is set as well, because the flag alone
        // leaves the current gravity in force.
        impl_->body->setFlags(use ? flags & ~BT_DISABLE_WORLD_GRAVITY : flags | BT_DISABLE_WORLD_GRAVITY);
        impl_->body->setGravity(use ? ToBt(Physics::Gravity()) : btVector3(0, 0, 0));
        // A sleeping body would otherwise stay where it is until something woke it.
        impl_->body->activate(true);
    }
}

void Rigidbody::SetIsKinematic(bool kinematic) {
    if (kinematic == kinematic_) return;
    kinematic_ = kinematic;
    Rebuild();
}

void Rigidbody::SetConstraints(unsigned constraints) {
    // Bits outside the six axis flags are dropped: 127 is stored as 63. The change needs no
    // rebuild.
    constraints_ = constraints & FreezeAll;
    if (impl_->world) impl_->world->ApplyConstraints(*this);
}

glm::vec3 Rigidbody::CenterOfMass() const {
    if (centerOfMassSet_) return centerOfMass_;
    glm::vec3 scale = Transform().LossyScale();
    // comOffset already includes the world scale, so it is divided out to get local units: offset
    // (0, 1, 0) at scale 2 gives (0, 0.5, 0). An axis scaled to zero divides by 1 instead.
    glm::vec3 safe = glm::mix(scale, glm::vec3(1.0f), glm::equal(scale, glm::vec3(0.0f)));
    return impl_->comOffset / safe;
}

void Rigidbody::SetCenterOfMass(const glm::vec3& local) {
    centerOfMassSet_ = true;
    centerOfMass_ = local;
    Rebuild();
}

void Rigidbody::ResetCenterOfMass() {
    // The old centerOfMass_ value stays but is ignored while the flag is false.
    centerOfMassSet_ = false;
    Rebuild();
}

glm::vec3 Rigidbody::WorldCenterOfMass() const {
    if (btRigidBody* body = Live(*impl_)) return ToGlm(body->getCenterOfMassPosition());
    // Only rotation is applied, since the offset is already scaled.
    return Transform().Position() + Transform().Rotation() * impl_->comOffset;
}

glm::vec3 Rigidbody::Velocity() const {
    if (impl_->body) return ToGlm(impl_->body->getLinearVelocity());
    return impl_->velocity;
}

void Rigidbody::SetVelocity(const glm::vec3& velocity) {
    // Stored whether or not a body exists, so that Velocity() can answer without one. A kinematic
    // body does not receive it.
    impl_->velocity = velocity;
    if (btRigidBody* body = Live(*impl_); body && !kinematic_) {
        body->setLinearVelocity(ToBt(velocity));
        body->activate(true);
    }
}

glm::vec3 Rigidbody::AngularVelocity() const {
    if (impl_->body) return ToGlm(impl_->body->getAngularVelocity());
    return impl_->angularVelocity;
}

void Rigidbody::SetAngularVelocity(const glm::vec3& radiansPerSecond) {
    impl_->angularVelocity = radiansPerSecond;
    if (btRigidBody* body = Live(*impl_); body && !kinematic_) {
        body->setAngularVelocity(ToBt(radiansPerSecond));
        body->activate(true);
    }
}

glm::vec3 Rigidbody::GetPointVelocity(const glm::vec3& worldPoint) const {
    // Bullet expects the point relative to the centre of mass, in world axes, and returns v + w x
    // arm. At rest but turning at (0, 1, 0), the arm (1, 0, 0) moves at (0, 0, -1).
    if (btRigidBody* body = Live(*impl_))
        return ToGlm(body->getVelocityInLocalPoint(ToBt(worldPoint) - body->getCenterOfMassPosition()));
    return impl_->velocity;
}

void Rigidbody::AddForce(const glm::vec3& force, ForceMode mode) {
    btRigidBody* body = Live(*impl_);
    if (!body || kinematic_) return;
    body->activate(true);
    btVector3 f = ToBt(force);
    // Forces add up until the next step, impulses change the velocity at once. Multiplying by mass
    // cancels Bullet's division by it: a VelocityChange of 3 on mass 4 is an impulse of 12, and 12
    // / 4 = 3.
    switch (mode) {
    case ForceMode::Force: body->applyCentralForce(f); break;
    case ForceMode::Acceleration: body->applyCentralForce(f * mass_); break;
    case ForceMode::Impulse: body->applyCentralImpulse(f); break;
    case ForceMode::VelocityChange: body->applyCentralImpulse(f * mass_); break;
    }
}

void Rigidbody::AddRelativeForce(const glm::vec3& localForce, ForceMode mode) {
    AddForce(Transform().Rotation() * localForce, mode);
}

void Rigidbody::AddForceAtPosition(const glm::vec3& force, const glm::vec3& worldPoint, ForceMode mode) {
    btRigidBody* body = Live(*impl_);
    if (!body || kinematic_) return;
    body->activate(true);
    btVector3 f = ToBt(force);
    // The arm runs from the centre of mass, not from the object's origin; a force through the
    // centre causes no turning. The mass scaling below covers the linear part only, so the turning
    // still depends on the inertia.
    btVector3 arm = ToBt(worldPoint) - body->getCenterOfMassPosition();
    switch (mode) {
    case ForceMode::Force: body->applyForce(f, arm); break;
    case ForceMode::Acceleration: body->applyForce(f * mass_, arm); break;
    case ForceMode::Impulse: body->applyImpulse(f, arm); break;
    case ForceMode::VelocityChange: body->applyImpulse(f * mass_, arm); break;
    }
}

void Rigidbody::AddTorque(const glm::vec3& torque, ForceMode mode) {
    btRigidBody* body = Live(*impl_);
    if (!body || kinematic_) return;
    body->activate(true);
    btVector3 t = ToBt(torque);
    if (mode == ForceMode::Acceleration || mode == ForceMode::VelocityChange) {
        // An angular acceleration (or change of angular velocity) whatever the inertia.
        btMatrix3x3 inverseInertia = body->getInvInertiaTensorWorld();
        // A singular matrix, such as the all-zero one of a body that cannot turn, has no inverse,
        // so the call does nothing.
        if (inverseInertia.determinant() == 0) return;
        // Torque is inertia times angular acceleration. With inverse inertia 0.5 on each axis, a
        // request of 3 becomes a torque of 6, which Bullet turns back into 3.
        t = inverseInertia.inverse() * t;
    }
    if (mode == ForceMode::Force || mode == ForceMode::Acceleration) body->applyTorque(t);
    else body->applyTorqueImpulse(t);
}

void Rigidbody::AddRelativeTorque(const glm::vec3& localTorque, ForceMode mode) {
    AddTorque(Transform().Rotation() * localTorque, mode);
}

glm::vec3 Rigidbody::Position() const {
    if (btRigidBody* body = impl_->body.get()) {
        const btTransform& pose = body->getWorldTransform();
        // Steps back from the centre of mass to the object's origin: a body at (0, 5, 0),
        // unrotated, with offset (0, 1, 0) gives (0, 4, 0).
        return ToGlm(pose.getOrigin()) - ToGlm(pose.getRotation()) * impl_->comOffset;
    }
    return Transform().Position();
}

glm::quat Rigidbody::Rotation() const {
    if (btRigidBody* body = impl_->body.get()) return ToGlm(body->getWorldTransform().getRotation());
    return Transform().Rotation();
}

void Rigidbody::MovePosition(const glm::vec3& position) {
    Transform().SetPosition(position);
    // Syncing here moves the body now rather than at the next step; without a world only the
    // Transform changes.
    if (impl_->world) impl_->world->SyncTransforms();
}

void Rigidbody::MoveRotation(const glm::quat& rotation) {
    Transform().SetRotation(rotation);
    if (impl_->world) impl_->world->SyncTransforms();
}

// Without a body the answer is false.
bool Rigidbody::IsSleeping() const { return impl_->body && !impl_->body->isActive(); }

void Rigidbody::WakeUp() {
    if (btRigidBody* body = Live(*impl_)) body->activate(true);
}

}  // namespace engine
