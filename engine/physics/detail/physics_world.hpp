#pragma once
// The Bullet world (internal to engine/physics; game code uses Physics and the components). It keeps the registered components, decides which colliders belong to which
// body (re-deciding only after something was enabled, disabled or reshaped), runs the step and
// answers ray and shape queries.

#include <memory>
#include <vector>

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/physics/character_controller.hpp"
#include "engine/physics/collider.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/rigidbody.hpp"

namespace engine {

class CharacterController;
class Collider;
class Rigidbody;
class Scene;
class WheelCollider;

// What the user index of a Bullet object says its user pointer points at.
enum PhysicsObjectKind : int { kStaticColliderObject = 1, kBodyObject = 2, kCharacterObject = 3 };

struct Collider::Impl {
    class PhysicsWorld* world = nullptr;  // registered with, while enabled
    Rigidbody* owner = nullptr;           // body it is part of, after the last refresh
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btTriangleMesh> triangles;
    std::unique_ptr<btCollisionObject> staticObject;
    bool shapeDirty = true;
    glm::vec3 placedPosition{0.0f};
    glm::quat placedRotation{1, 0, 0, 0};
    ~Impl();
};

struct Rigidbody::Impl {
    class PhysicsWorld* world = nullptr;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    std::unique_ptr<btVehicleRaycaster> raycaster;
    std::unique_ptr<btRaycastVehicle> vehicle;
    std::vector<Collider*> colliders;  // parallel to the compound's children
    std::vector<WheelCollider*> wheels;
    glm::vec3 comOffset{0.0f};  // centre of mass from the object's origin, body axes, metres
    // Pose last written to or read from the Transform: a different one was set by game code.
    glm::vec3 syncedPosition{0.0f};
    glm::quat syncedRotation{1, 0, 0, 0};
    // Values kept while no Bullet body exists.
    glm::vec3 velocity{0.0f};
    glm::vec3 angularVelocity{0.0f};
    bool dirty = true;
    ~Impl();
};

struct CharacterController::Impl {
    class PhysicsWorld* world = nullptr;
    std::unique_ptr<btConvexShape> shape;
    std::unique_ptr<btCollisionObject> object;
    ~Impl();
};

class PhysicsWorld {
public:
    // The world the objects of `scene` live in, made on first use. Every loaded scene (additive
    // ones and kept objects too) shares one world: they are one physical space.
    static PhysicsWorld& Of(Scene* scene);
    // The world, or nullptr before anything used it.
    static PhysicsWorld* OfActiveScene();
    static void DropAll();

    PhysicsWorld();
    ~PhysicsWorld();

    void Add(Collider& collider);
    void Remove(Collider& collider);
    void Add(Rigidbody& body);
    void Remove(Rigidbody& body);
    void Add(CharacterController& controller);
    void Remove(CharacterController& controller);
    void MarkDirty() { dirty_ = true; }

    // Re-decides ownership and rebuilds what changed.
    void Refresh();
    void SyncTransforms();
    void Step(float seconds);
    long StepCount() const { return steps_; }
    void SetGravity(const glm::vec3& gravity);
    void ApplyConstraints(Rigidbody& body);

    bool Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                 RaycastHit& hit);

    struct SweepHit {
        float fraction = 1.0f;
        glm::vec3 normal{0.0f};
        glm::vec3 point{0.0f};
    };
    // Sweeps `shape` (upright) from `from` to `to`, ignoring `self` and surfaces that the motion
    // leaves or grazes; true on a hit.
    bool Sweep(const btConvexShape& shape, const btCollisionObject* self, const glm::vec3& from,
               const glm::vec3& to, SweepHit& hit) const;
    // The up-component of the normal of the surface a short ray finds straight below `point`,
    // ignoring `self`; 0 when nothing is there.
    float SurfaceUpBelow(const glm::vec3& point, float reach, const btCollisionObject* self) const;
    // Pushes `object` (at `position`) out of what it overlaps; returns the corrected position.
    glm::vec3 Depenetrate(btCollisionObject& object, glm::vec3 position) const;
    void UpdateObject(btCollisionObject& object, const glm::vec3& position);

    btDiscreteDynamicsWorld& Dynamics() { return *dynamics_; }

private:
    void BuildBody(Rigidbody& body, std::vector<Collider*> colliders,
                   std::vector<WheelCollider*> wheels);
    void DropBody(Rigidbody& body);
    void PlaceStatic(Collider& collider);
    void DropStatic(Collider& collider);
    void BeforeStep(float seconds);
    void AfterStep(float seconds);

    std::unique_ptr<btDefaultCollisionConfiguration> configuration_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<btBroadphaseInterface> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<btDiscreteDynamicsWorld> dynamics_;
    std::vector<Collider*> colliders_;
    std::vector<Rigidbody*> bodies_;
    std::vector<CharacterController*> characters_;
    bool dirty_ = false;
    long steps_ = 0;
};

}  // namespace engine
