#pragma once
// Sections of engine/physics.
// One Bullet world stepped at fixed steps: rigid bodies, colliders, wheel colliders, the
// character controller and ray casts.
//
// The module's other headers:
//   box_collider.hpp          A box collider: `Size` is the full extent in local units (1 x 1 x 1 …
//   capsule_collider.hpp      A capsule collider along the local Y axis: total `Height` (2 by …
//   character_controller.hpp  A capsule that moves only when told to, sliding along what it meets: …
//   collider.hpp              Base of the shapes that collide
//   mesh_collider.hpp         A collider made from an engine Mesh (its positions and triangles)
//   rigidbody.hpp             A body moved by the physics world: its colliders are those on its …
//   sphere_collider.hpp       A sphere collider of `Radius` (0.5 by default) around Center()
//   wheel_collider.hpp        A wheel on a raycast vehicle
//
// The physics of the loaded scenes, on Bullet. Every loaded scene (the active one, additive ones
// and kept objects) shares one world, as they share one space; unloading a scene takes its
// bodies with it. Components register with the world on enable and leave on disable, so a step
// never walks the scene tree.
//
// The world steps at the fixed step (Time::FixedDeltaTime(), 0.02 s by default) from the frame
// loop's physics hook, which runs right after each FixedUpdate pass; engine::FrameLoop starts
// with the hook set to Physics::SimulateFixedStep, so only a loop that replaces it steps by hand.
//
// One step: Transforms that game code moved are pushed into Bullet (dynamic bodies are
// teleported, kinematic ones moved, static colliders re-placed), wheel torques and steering are
// applied, Bullet steps once, then dynamic bodies write their pose back to their Transform.
//
// Coordinates are the engine's (left-handed, Y up, +Z forward); Bullet sees the same numbers, so
// positions, velocities and rotations pass through unchanged. Units: metres, kilograms, seconds;
// angular velocities in radians per second (as Bullet), angles of wheels in degrees.
//
//     RaycastHit hit;
//     if (Physics::Raycast(origin, glm::vec3(0, -1, 0), hit, 10.0f)) { ... hit.point, hit.collider }

#include <limits>

#include <glm/glm.hpp>

#include "engine/core/object.hpp"

namespace engine {

class Collider;
class Rigidbody;
class Scene;

struct RaycastHit {
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f};
    float distance = 0.0f;
    // The collider hit, or nullptr for a character controller's capsule.
    Collider* collider = nullptr;
    // The body the collider belongs to, or nullptr for a static collider.
    Rigidbody* rigidbody = nullptr;
};

class Physics {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    // (0, -9.81, 0) by default.
    static glm::vec3 Gravity();
    static void SetGravity(const glm::vec3& gravity);

    // Steps the world by `seconds` (one Bullet step, no sub-stepping).
    static void Simulate(float seconds);
    // Simulate(Time::FixedDeltaTime()): the frame loop's physics hook.
    static void SimulateFixedStep();
    // Pushes moved Transforms into the world without stepping (ray casts right after moving
    // objects in code see them where they now are; Simulate does this itself).
    static void SyncTransforms();

    // The nearest hit of a ray from `origin` along `direction` (need not be unit length) within
    // `maxDistance`. Rays starting inside a shape do not hit it.
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit,
                        float maxDistance = kInfinity);
    static bool Raycast(const glm::vec3& origin, const glm::vec3& direction,
                        float maxDistance = kInfinity);

    // Number of steps the world has taken since the last Reset (tests and benchmarks).
    static long StepCount();
    // Drops the world and restores the defaults (between tests). Components still enabled are
    // let go safely and join the new world on their next enable.
    static void Reset();
};

}  // namespace engine
