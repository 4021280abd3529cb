/*
 * Keeps one Bullet dynamics world in step with the engine's colliders, rigid bodies, wheels and
 * characters. Adding a collider or body only registers it and raises dirty_; Refresh later sorts
 * the colliders into bodies or static objects and builds what Bullet needs. Step is the main path:
 * BeforeStep refreshes, copies transforms into Bullet and drives the wheels, Bullet advances once,
 * and AfterStep copies poses and wheel state back to the components. Bullet holds raw pointers to
 * objects owned by the components' impl structs, so an object has to leave the world before it is
 * freed.
 */
#include "engine/physics/detail/physics_world.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/detail/bullet_convert.hpp"
#include "engine/physics/detail/collider_shape.hpp"
#include "engine/physics/wheel_collider.hpp"

namespace engine {

using bt::MakeTransform;
using bt::ToBt;
using bt::ToGlm;

namespace {

constexpr float kPi = 3.14159265358979f;

// Holds the single world shared by the whole process; it stays null until Of first needs it and
// becomes null again after DropAll.
std::unique_ptr<PhysicsWorld>& TheWorld() {
    static std::unique_ptr<PhysicsWorld> world;
    return world;
}

template <class T>
void Erase(std::vector<T*>& list, T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

// Exact comparison is enough because the stored pose is one read earlier from the same transform;
// an untouched transform gives back the same values.
bool SamePose(const glm::vec3& p, const glm::quat& q, const glm::vec3& p2, const glm::quat& q2) {
    return p == p2 && q == q2;
}

// Wheel rays that never see their own car.
class WheelRaycaster : public btVehicleRaycaster {
public:
    WheelRaycaster(btDynamicsWorld& world, const btCollisionObject& chassis)
        : world_(world), chassis_(chassis) {}

    // A non-null result tells btRaycastVehicle that the wheel has ground under it. m_distFraction
    // runs from 0 at from to 1 at to, and the vehicle turns it into a suspension length.
    void* castRay(const btVector3& from, const btVector3& to,
                  btVehicleRaycasterResult& result) override {
        struct Callback : btCollisionWorld::ClosestRayResultCallback {
            Callback(const btVector3& a, const btVector3& b, const btCollisionObject* self)
                : ClosestRayResultCallback(a, b), self(self) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                // The ray starts at the wheel mount, which can lie inside the chassis shape, so
                // the chassis must be skipped before the usual filter runs.
                if (proxy->m_clientObject == self) return false;
                return ClosestRayResultCallback::needsCollision(proxy);
            }
            const btCollisionObject* self;
        } callback(from, to, &chassis_);
        world_.rayTest(from, to, callback);
        if (!callback.hasHit() || !callback.m_collisionObject->hasContactResponse()) return nullptr;
        result.m_hitPointInWorld = callback.m_hitPointWorld;
        result.m_hitNormalInWorld = callback.m_hitNormalWorld.normalized();
        result.m_distFraction = callback.m_closestHitFraction;
        return const_cast<btCollisionObject*>(callback.m_collisionObject);
    }

private:
    btDynamicsWorld& world_;
    const btCollisionObject& chassis_;
};

}  // namespace

Collider::Impl::~Impl() {
    // world is null once the collider was removed or the world was destroyed, so a component that
    // outlives the world does not call into freed memory.
    if (staticObject && world) world->Dynamics().removeCollisionObject(staticObject.get());
}

Rigidbody::Impl::~Impl() {
    if (world) {
        if (body) world->Dynamics().removeRigidBody(body.get());
    }
}

CharacterController::Impl::~Impl() {
    if (object && world) world->Dynamics().removeCollisionObject(object.get());
}

// The scene argument is ignored: each call returns the same world, made on the first one.
PhysicsWorld& PhysicsWorld::Of(Scene*) {
    auto& world = TheWorld();
    if (!world) world = std::make_unique<PhysicsWorld>();
    return *world;
}

// Unlike Of, this never creates a world, so callers must handle null.
PhysicsWorld* PhysicsWorld::OfActiveScene() { return TheWorld().get(); }

void PhysicsWorld::DropAll() { TheWorld().reset(); }

// The dynamics world keeps raw pointers to the other four objects, so they are built first and
// must outlive it.
PhysicsWorld::PhysicsWorld()
    : configuration_(std::make_unique<btDefaultCollisionConfiguration>()),
      dispatcher_(std::make_unique<btCollisionDispatcher>(configuration_.get())),
      broadphase_(std::make_unique<btDbvtBroadphase>()),
      solver_(std::make_unique<btSequentialImpulseConstraintSolver>()),
      dynamics_(std::make_unique<btDiscreteDynamicsWorld>(dispatcher_.get(), broadphase_.get(),
                                                          solver_.get(), configuration_.get())) {
    dynamics_->setGravity(ToBt(Physics::Gravity()));
}

PhysicsWorld::~PhysicsWorld() {
    // Components outlive a dropped world only between tests; they must not touch it again.
    for (Collider* collider : colliders_) {
        auto& impl = *collider->PhysicsImpl();
        if (impl.staticObject) dynamics_->removeCollisionObject(impl.staticObject.get());
        impl.staticObject.reset();
        impl.world = nullptr;
        impl.owner = nullptr;
    }
    for (Rigidbody* body : bodies_) {
        auto& impl = *body->PhysicsImpl();
        if (impl.body) dynamics_->removeRigidBody(impl.body.get());
        // The vehicle refers to the chassis body and therefore goes before it.
        impl.vehicle.reset();
        impl.body.reset();
        impl.world = nullptr;
    }
    for (CharacterController* controller : characters_) {
        auto& impl = *controller->impl_;
        if (impl.object) dynamics_->removeCollisionObject(impl.object.get());
        impl.object.reset();
        impl.world = nullptr;
    }
}

// Marking the shape dirty makes the next Refresh build it. Adding the same collider twice does
// nothing, which keeps colliders_ free of duplicates.
void PhysicsWorld::Add(Collider& collider) {
    auto& impl = *collider.PhysicsImpl();
    if (impl.world == this) return;
    impl.world = this;
    impl.shapeDirty = true;
    colliders_.push_back(&collider);
    dirty_ = true;
}

// Detaches the collider at once, while the body that contained it is only rebuilt at the next
// Refresh. The collider may be about to die, so no list or body may still point to it on return.
void PhysicsWorld::Remove(Collider& collider) {
    auto& impl = *collider.PhysicsImpl();
    if (impl.world != this) return;
    DropStatic(collider);
    if (impl.owner) impl.owner->PhysicsImpl()->dirty = true;
    impl.owner = nullptr;
    impl.world = nullptr;
    Erase(colliders_, &collider);
    // A body must not keep the shape of a collider that left: it is rebuilt at the next refresh.
    for (Rigidbody* body : bodies_) {
        auto& b = *body->PhysicsImpl();
        if (std::find(b.colliders.begin(), b.colliders.end(), &collider) != b.colliders.end() ||
            std::find(b.wheels.begin(), b.wheels.end(), &collider) != b.wheels.end()) {
            // DropBody also saves the velocities, so the rebuilt body carries on moving as before.
            DropBody(*body);
            b.dirty = true;
        }
    }
    dirty_ = true;
}

void PhysicsWorld::Add(Rigidbody& body) {
    auto& impl = *body.PhysicsImpl();
    if (impl.world == this) return;
    impl.world = this;
    impl.dirty = true;
    bodies_.push_back(&body);
    dirty_ = true;
}

// The body's colliders stay registered. The next Refresh gives them a static object of their own,
// or another owner if they report one.
void PhysicsWorld::Remove(Rigidbody& body) {
    auto& impl = *body.PhysicsImpl();
    if (impl.world != this) return;
    DropBody(body);
    impl.world = nullptr;
    Erase(bodies_, &body);
    // Refresh dereferences the old owner to mark it dirty, so no collider may keep a pointer to a
    // body that has left.
    for (Collider* collider : colliders_) {
        if (collider->PhysicsImpl()->owner == &body) collider->PhysicsImpl()->owner = nullptr;
    }
    dirty_ = true;
}

// Characters do not take part in Refresh; RebuildShape is called right here.
void PhysicsWorld::Add(CharacterController& controller) {
    auto& impl = *controller.impl_;
    if (impl.world == this) return;
    impl.world = this;
    characters_.push_back(&controller);
    controller.RebuildShape();
}

void PhysicsWorld::Remove(CharacterController& controller) {
    auto& impl = *controller.impl_;
    if (impl.world != this) return;
    if (impl.object) dynamics_->removeCollisionObject(impl.object.get());
    impl.object.reset();
    impl.world = nullptr;
    Erase(characters_, &controller);
}

// Bullet also hands the new value to awake bodies already in the world, except those flagged
// BT_DISABLE_WORLD_GRAVITY.
void PhysicsWorld::SetGravity(const glm::vec3& gravity) { dynamics_->setGravity(ToBt(gravity)); }

// Works in two passes: the first finds the owner of each collider and marks the bodies affected,
// the second rebuilds the marked bodies. Building only after the sorting means a body sees its
// full list of parts. Without a pending change the call costs one test.
void PhysicsWorld::Refresh() {
    if (!dirty_) return;
    dirty_ = false;
    std::unordered_map<Rigidbody*, std::pair<std::vector<Collider*>, std::vector<WheelCollider*>>> owned;
    // Enters bodies without any collider too, so that they still get a Bullet body. The map also
    // serves as the set of registered bodies.
    for (Rigidbody* body : bodies_) owned[body];
    for (Collider* collider : colliders_) {
        Rigidbody* owner = collider->AttachedRigidbody();
        // A collider may report a body that is not registered here; it is then treated as having
        // none.
        if (owner && !owned.contains(owner)) owner = nullptr;
        auto& impl = *collider->PhysicsImpl();
        auto* wheel = dynamic_cast<WheelCollider*>(collider);
        if (owner) {
            if (impl.staticObject) DropStatic(*collider);
            // A compound is built as a whole, so one new or changed part means rebuilding the
            // entire body.
            if (impl.owner != owner || impl.shapeDirty) owner->PhysicsImpl()->dirty = true;
            // When a collider moves from one body to another, both are rebuilt: the old one to
            // lose the part, the new one to gain it.
            if (impl.owner && impl.owner != owner) impl.owner->PhysicsImpl()->dirty = true;
            impl.owner = owner;
            if (wheel) owned[owner].second.push_back(wheel);
            else owned[owner].first.push_back(collider);
        } else {
            if (impl.owner) impl.owner->PhysicsImpl()->dirty = true;
            impl.owner = nullptr;
            // A wheel without a body gets nothing in Bullet, since wheels exist only as rays of a
            // vehicle. A collider whose shape could not be built has no static object and is tried
            // again at each refresh.
            if (!wheel && (impl.shapeDirty || !impl.staticObject)) PlaceStatic(*collider);
        }
    }
    for (auto& [body, parts] : owned) {
        if (body->PhysicsImpl()->dirty) BuildBody(*body, std::move(parts.first), std::move(parts.second));
    }
}

// Builds the shape and static object afresh. The old object goes first because it still points to
// the shape about to be replaced.
void PhysicsWorld::PlaceStatic(Collider& collider) {
    DropStatic(collider);
    auto& impl = *collider.PhysicsImpl();
    BuildShape(collider, false);
    impl.shapeDirty = false;
    if (!impl.shape) return;
    auto& t = collider.Transform();
    impl.placedPosition = t.Position();
    impl.placedRotation = t.Rotation();
    // The centre is scaled before it is rotated: a centre of (0, 1, 0) at scale 2 without rotation
    // puts the shape 2 units above the object's position.
    glm::vec3 center = t.Rotation() * (collider.Center() * t.LossyScale());
    impl.staticObject = std::make_unique<btCollisionObject>();
    impl.staticObject->setCollisionShape(impl.shape.get());
    impl.staticObject->setWorldTransform(MakeTransform(impl.placedPosition + center, impl.placedRotation));
    impl.staticObject->setFriction(collider.Material().friction);
    impl.staticObject->setRestitution(collider.Material().bounciness);
    impl.staticObject->setUserIndex(kStaticColliderObject);
    impl.staticObject->setUserPointer(&collider);
    // Static objects do not pair with each other, which spares the broadphase useless work.
    dynamics_->addCollisionObject(impl.staticObject.get(), btBroadphaseProxy::StaticFilter,
                                  btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
}

void PhysicsWorld::DropStatic(Collider& collider) {
    auto& impl = *collider.PhysicsImpl();
    if (impl.staticObject) dynamics_->removeCollisionObject(impl.staticObject.get());
    impl.staticObject.reset();
}

// Takes the body out of Bullet but keeps its velocities in impl, from where BuildBody restores
// them. With no body present, the saved velocities stay as they are.
void PhysicsWorld::DropBody(Rigidbody& body) {
    auto& impl = *body.PhysicsImpl();
    if (impl.body) {
        impl.velocity = ToGlm(impl.body->getLinearVelocity());
        impl.angularVelocity = ToGlm(impl.body->getAngularVelocity());
    }
    if (impl.body) dynamics_->removeRigidBody(impl.body.get());
    // Users go before what they use: the vehicle refers to the raycaster and the body, and the
    // body refers to the compound.
    impl.vehicle.reset();
    impl.raycaster.reset();
    impl.body.reset();
    impl.compound.reset();
    impl.colliders.clear();
    impl.wheels.clear();
}

// Bullet places a body by its centre of mass, while the engine places it by the object's origin.
// Everything handed to Bullet here is therefore shifted by comOffset, and the two sync methods
// convert between the points. Kinematic bodies get zero mass and no vehicle.
void PhysicsWorld::BuildBody(Rigidbody& body, std::vector<Collider*> colliders,
                             std::vector<WheelCollider*> wheels) {
    DropBody(body);
    auto& impl = *body.PhysicsImpl();
    impl.dirty = false;
    auto& t = body.Transform();
    glm::vec3 position = t.Position();
    glm::quat rotation = t.Rotation();
    glm::quat inverse = glm::inverse(rotation);

    struct Part {
        Collider* collider;
        glm::vec3 position;  // from the object's origin, body axes
        glm::quat rotation;
        float volume;
    };
    std::vector<Part> parts;
    for (Collider* collider : colliders) {
        BuildShape(*collider, true);
        collider->PhysicsImpl()->shapeDirty = false;
        // Skipped colliders never enter parts, so indices into parts, compound children and
        // impl.colliders stay equal.
        if (!collider->PhysicsImpl()->shape) continue;
        auto& ct = collider->Transform();
        glm::vec3 center = ct.TransformPoint(collider->Center());
        // Position and scale are already resolved to world units; only the body's rotation is
        // undone, so the body's own scale must not be applied again.
        parts.push_back({collider, inverse * (center - position), inverse * ct.Rotation(),
                         ShapeVolume(*collider, ct.LossyScale())});
    }

    if (body.centerOfMassSet_) {
        impl.comOffset = body.centerOfMass_ * t.LossyScale();
    } else {
        // Without an explicit centre of mass, parts count by volume: volume 1 at x = 0 and volume
        // 3 at x = 4 give (0 + 12) / 4 = 3.
        glm::vec3 sum(0.0f);
        float total = 0.0f;
        for (const Part& part : parts) {
            sum += part.position * part.volume;
            total += part.volume;
        }
        // With no parts or no volume, the centre of mass falls back to the object's origin, which
        // avoids a division by zero.
        impl.comOffset = total > 0 ? sum / total : glm::vec3(0.0f);
    }

    impl.compound = std::make_unique<btCompoundShape>(true, int(parts.size()));
    for (const Part& part : parts) {
        impl.compound->addChildShape(MakeTransform(part.position - impl.comOffset, part.rotation),
                                     part.collider->PhysicsImpl()->shape.get());
        // Pushed in the same order as the child shapes: ray casts use Bullet's child index to look
        // up the collider in this list.
        impl.colliders.push_back(part.collider);
    }

    // A single shape centred on the centre of mass goes to Bullet bare: Bullet sweeps only
    // convex shapes between steps, never compounds.
    btCollisionShape* shape = impl.compound.get();
    if (parts.size() == 1 && glm::length(parts[0].position - impl.comOffset) < 1e-6f &&
        std::abs(std::abs(parts[0].rotation.w) - 1.0f) < 1e-6f)
        shape = parts[0].collider->PhysicsImpl()->shape.get();
    // Zero mass means immovable to Bullet, so a dynamic body is given at least a tiny mass.
    float mass = body.kinematic_ ? 0.0f : std::max(body.mass_, 1e-4f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) {
        if (parts.empty()) {
            // A body without shapes gets the inertia of a solid sphere of radius 0.5, 2/5 m r²; a
            // mass of 10 gives 1 about each axis. Zero inertia would stop it from turning.
            inertia = btVector3(1, 1, 1) * (0.4f * mass * 0.25f);
        } else {
            shape->calculateLocalInertia(mass, inertia);
        }
    }
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = MakeTransform(position + rotation * impl.comOffset, rotation);
    // Bullet's damping is the fraction of speed lost per second: v' = ln(1 - d) v.
    info.m_linearDamping = 1.0f - std::exp(-std::max(0.0f, body.drag_));
    // A drag of 1 gives 1 - e^-1 = 0.632, so about 37% of the speed is left after one second. Drag
    // 0 gives no damping, and negative drag is treated as 0.
    info.m_angularDamping = 1.0f - std::exp(-std::max(0.0f, body.angularDrag_));
    if (!parts.empty()) {
        // A Bullet body has one friction and one restitution, so the first part, in order of
        // registration, decides for the whole body.
        info.m_friction = parts.front().collider->Material().friction;
        info.m_restitution = parts.front().collider->Material().bounciness;
    }
    impl.body = std::make_unique<btRigidBody>(info);
    impl.body->setUserIndex(kBodyObject);
    impl.body->setUserPointer(&body);
    if (body.kinematic_) {
        impl.body->setCollisionFlags(impl.body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        // A kinematic body must not fall asleep, as its transform can move at any time.
        impl.body->setActivationState(DISABLE_DEACTIVATION);
    } else {
        impl.body->setLinearVelocity(ToBt(impl.velocity));
        impl.body->setAngularVelocity(ToBt(impl.angularVelocity));
    }
    if (shape->isConvex() && !body.kinematic_) {
        // Fast bodies would pass through thin walls between two steps: sweep them.
        btVector3 lo, hi;
        shape->getAabb(btTransform::getIdentity(), lo, hi);
        btVector3 half = (hi - lo) * 0.5f;
        // A box of 2 x 1 x 0.4 has a smallest half extent of 0.2: it is swept once a step moves it
        // more than 0.2, using a sphere of radius 0.18.
        float smallest = std::max(1e-3f, std::min({half.x(), half.y(), half.z()}));
        impl.body->setCcdMotionThreshold(smallest);
        impl.body->setCcdSweptSphereRadius(smallest * 0.9f);
    }
    ApplyConstraints(body);
    // Without gravity the body keeps none when the world's gravity changes.
    if (!body.useGravity_) impl.body->setFlags(impl.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    dynamics_->addRigidBody(impl.body.get());
    // Set after addRigidBody, which may itself assign the world's gravity to the body.
    impl.body->setGravity(body.useGravity_ ? ToBt(Physics::Gravity()) : btVector3(0, 0, 0));
    // Records the transform the body was built from, so SyncTransforms does not take it for a
    // move.
    impl.syncedPosition = position;
    impl.syncedRotation = rotation;

    if (wheels.empty() || body.kinematic_) return;
    // The vehicle acts through impulses, which do not wake a sleeping chassis, so the chassis is
    // kept awake.
    impl.body->setActivationState(DISABLE_DEACTIVATION);
    impl.raycaster = std::make_unique<WheelRaycaster>(*dynamics_, *impl.body);
    btRaycastVehicle::btVehicleTuning tuning;
    impl.vehicle = std::make_unique<btRaycastVehicle>(tuning, impl.body.get(), impl.raycaster.get());
    // Axis indices for right, up and forward: x, y and z.
    impl.vehicle->setCoordinateSystem(0, 1, 2);
    for (WheelCollider* wheel : wheels) {
        auto& wt = wheel->Transform();
        // Relative to the centre of mass, because that is the origin of the chassis body.
        glm::vec3 mount = inverse * (wt.TransformPoint(wheel->Center()) - position) - impl.comOffset;
        const JointSpring& spring = wheel->SuspensionSpring();
        float travel = std::max(0.0f, wheel->SuspensionDistance());
        float target = std::clamp(spring.targetPosition, 0.0f, 1.0f);
        // The target is measured from the fully extended end: with a travel of 0.3, target 0 rests
        // at 0.3, 0.5 at 0.15 and 1 at 0.
        float rest = travel * (1.0f - target);
        btRaycastVehicle::btVehicleTuning wheelTuning;
        // Bullet's spring and damper are per kilogram of the whole chassis.
        wheelTuning.m_suspensionStiffness = spring.spring / mass;
        // The same damper serves compression and rebound. A damper of 4500 on a chassis of 1500 kg
        // gives 3 for both.
        wheelTuning.m_suspensionCompression = spring.damper / mass;
        wheelTuning.m_suspensionDamping = spring.damper / mass;
        // Bullet allows the same travel on both sides of the rest length, so the longer side is
        // used, in centimetres: travel 0.3 with target 0.25 rests at 0.225 and gives 22.5.
        wheelTuning.m_maxSuspensionTravelCm = std::max(rest, travel - rest) * 100.0f;
        wheelTuning.m_frictionSlip = wheel->FrictionSlip();
        wheelTuning.m_maxSuspensionForce = 1e9f;
        btWheelInfo& info2 = impl.vehicle->addWheel(ToBt(mount), btVector3(0, -1, 0), btVector3(-1, 0, 0),
                                                    rest, std::max(1e-3f, wheel->Radius()), wheelTuning,
                                                    mount.z > 0);
        info2.m_rollInfluence = wheel->RollInfluence();
        info2.m_clientInfo = wheel;
        // Bullet's wheel index and the index in impl.wheels must match, as BeforeStep and
        // AfterStep use one for both.
        impl.wheels.push_back(wheel);
    }
    // Gives the wheels a valid pose before the first step.
    impl.vehicle->resetSuspension();
    for (int i = 0; i < impl.vehicle->getNumWheels(); ++i) impl.vehicle->updateWheelTransform(i, false);
}

// A factor of 0 cancels motion along or about that axis: freezing only position y gives a linear
// factor of (1, 0, 1). Without a body nothing is lost, since BuildBody applies the constraints
// again.
void PhysicsWorld::ApplyConstraints(Rigidbody& body) {
    btRigidBody* b = body.PhysicsImpl()->body.get();
    if (!b) return;
    unsigned c = body.constraints_;
    auto free = [c](RigidbodyConstraints flag) { return (c & flag) ? 0.0f : 1.0f; };
    b->setLinearFactor(btVector3(free(FreezePositionX), free(FreezePositionY), free(FreezePositionZ)));
    b->setAngularFactor(btVector3(free(FreezeRotationX), free(FreezeRotationY), free(FreezeRotationZ)));
}

// Copies transforms changed from outside into Bullet. Refresh runs first, so bodies and statics
// exist and freshly built ones already match their transforms.
void PhysicsWorld::SyncTransforms() {
    Refresh();
    for (Rigidbody* body : bodies_) {
        auto& impl = *body->PhysicsImpl();
        if (!impl.body) continue;
        auto& t = body->Transform();
        glm::vec3 position = t.Position();
        glm::quat rotation = t.Rotation();
        // An unmoved dynamic body is skipped, as rewriting its pose would wake it each time.
        // Kinematic bodies are always written.
        if (!body->kinematic_ && SamePose(position, rotation, impl.syncedPosition, impl.syncedRotation))
            continue;
        btTransform pose = MakeTransform(position + rotation * impl.comOffset, rotation);
        impl.body->setWorldTransform(pose);
        // Moving the interpolation pose along makes this a jump, not a motion, and the body wakes
        // up. For a kinematic body the old interpolation pose must stay: Bullet derives its
        // velocity from the difference, which lets it push others.
        if (!body->kinematic_) {
            impl.body->setInterpolationWorldTransform(pose);
            impl.body->activate(true);
        }
        // Queries made before the next step would otherwise search the box at the old place.
        dynamics_->updateSingleAabb(impl.body.get());
        impl.syncedPosition = position;
        impl.syncedRotation = rotation;
    }
    for (Collider* collider : colliders_) {
        auto& impl = *collider->PhysicsImpl();
        if (!impl.staticObject) continue;
        auto& t = collider->Transform();
        glm::vec3 position = t.Position();
        glm::quat rotation = t.Rotation();
        if (SamePose(position, rotation, impl.placedPosition, impl.placedRotation)) continue;
        impl.placedPosition = position;
        impl.placedRotation = rotation;
        glm::vec3 center = rotation * (collider->Center() * t.LossyScale());
        impl.staticObject->setWorldTransform(MakeTransform(position + center, rotation));
        dynamics_->updateSingleAabb(impl.staticObject.get());
    }
}

// Transforms come first because Refresh may replace vehicles, and the wheel inputs have to reach
// the new ones.
void PhysicsWorld::BeforeStep(float seconds) {
    SyncTransforms();
    for (Rigidbody* body : bodies_) {
        auto& impl = *body->PhysicsImpl();
        if (!impl.vehicle) continue;
        for (int i = 0; i < int(impl.wheels.size()); ++i) {
            WheelCollider& wheel = *impl.wheels[std::size_t(i)];
            float radius = std::max(1e-3f, wheel.Radius());
            float motor = wheel.MotorTorque();
            float brake = wheel.BrakeTorque();
            // A brake at least as strong as the motor holds the wheel; a weaker one eats into the
            // drive (Bullet ignores the brake while an engine force acts).
            float drive = std::abs(motor) > brake ? (motor > 0 ? motor - brake : motor + brake) : 0.0f;
            // Torque over radius is force: motor 300 against brake 100 leaves 200, which at radius
            // 0.5 pushes with 400. Motor -300 gives -400.
            impl.vehicle->applyEngineForce(drive / radius, i);
            // Bullet's brake is the largest rolling impulse per step.
            impl.vehicle->setBrake(drive == 0.0f ? brake / radius * seconds : 0.0f, i);
            // With our axes Bullet's positive steering also turns right.
            impl.vehicle->setSteeringValue(wheel.SteerAngle() * kPi / 180.0f, i);
        }
        // Run here rather than as Bullet's action (which comes after integration): the springs'
        // impulses then act in the same step as gravity and a car at rest reads zero velocity.
        impl.vehicle->updateVehicle(seconds);
    }
}

void PhysicsWorld::AfterStep(float seconds) {
    for (Rigidbody* body : bodies_) {
        auto& impl = *body->PhysicsImpl();
        if (!impl.body || body->kinematic_) continue;
        const btTransform& pose = impl.body->getWorldTransform();
        glm::quat rotation = ToGlm(pose.getRotation());
        // Undoes the shift from SyncTransforms, going from the centre of mass back to the object's
        // origin.
        glm::vec3 position = ToGlm(pose.getOrigin()) - rotation * impl.comOffset;
        auto& t = body->Transform();
        t.SetPosition(position);
        t.SetRotation(rotation);
        // Read back instead of storing the computed value: the transform may round it, and the
        // exact comparison in SyncTransforms would then see a move that never happened.
        impl.syncedPosition = t.Position();
        impl.syncedRotation = t.Rotation();
        if (!impl.vehicle) continue;
        glm::vec3 forward = rotation * glm::vec3(0, 0, 1);
        for (int i = 0; i < impl.vehicle->getNumWheels(); ++i) {
            btWheelInfo& info = impl.vehicle->getWheelInfo(i);
            WheelCollider& wheel = *impl.wheels[std::size_t(i)];
            wheel.grounded_ = info.m_raycastInfo.m_isInContact;
            wheel.suspensionLength_ = info.m_raycastInfo.m_suspensionLength;
            float travel = std::max(1e-4f, wheel.SuspensionDistance());
            // 0 is fully extended and 1 fully compressed: length 0.12 of a 0.3 travel gives 0.6.
            wheel.compression_ = std::clamp(1.0f - wheel.suspensionLength_ / travel, 0.0f, 1.0f);
            // Bullet's own roll counts the chassis' forward speed; with the wheel's contact speed
            // it is the same on the ground and keeps the wheel turning freely in the air.
            glm::vec3 velocity = ToGlm(impl.body->getVelocityInLocalPoint(
                info.m_raycastInfo.m_contactPointWS - impl.body->getCenterOfMassPosition()));
            float speed = glm::dot(velocity, forward);
            float radius = std::max(1e-3f, wheel.Radius());
            // On the ground, 10 units per second at radius 0.5 is 20 radians per second, or about
            // 191 rpm.
            float radiansPerSecond = wheel.grounded_ ? speed / radius : 0.0f;
            // In the air the wheel keeps its last rpm and loses 1% per step: 600 becomes 594.
            if (!wheel.grounded_) radiansPerSecond = wheel.rpm_ * 2 * kPi / 60.0f * 0.99f;
            wheel.rpm_ = radiansPerSecond * 60.0f / (2 * kPi);
            // fmod keeps the sign, so a wheel rolling backwards gives angles between -360 and 0.
            wheel.rollDegrees_ = std::fmod(wheel.rollDegrees_ + radiansPerSecond * seconds * 180.0f / kPi, 360.0f);
            // Written even without contact, so grounded_ decides whether hit_ means anything.
            wheel.hit_.point = ToGlm(info.m_raycastInfo.m_contactPointWS);
            wheel.hit_.normal = ToGlm(info.m_raycastInfo.m_contactNormalWS);
        }
    }
}

void PhysicsWorld::Step(float seconds) {
    if (seconds <= 0) return;
    BeforeStep(seconds);
    // With zero substeps Bullet takes exactly one step of the given length, with no time carried
    // over to the next call.
    dynamics_->stepSimulation(seconds, 0, seconds);
    ++steps_;
    AfterStep(seconds);
}

}  // namespace engine
