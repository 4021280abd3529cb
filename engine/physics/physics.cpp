/*
 * Static front of the physics module, forwarding each call to the shared world if there is one.
 * None of these calls asks for a world to be made: without one, stepping and syncing do nothing,
 * rays miss and the step count is 0.
 */
#include "engine/physics/physics.hpp"

#include "engine/core/time.hpp"
#include "engine/physics/detail/physics_world.hpp"

namespace engine {

namespace {
// Held outside the world, so it can be set and read before a world exists, and Reset() has to
// restore it separately.
glm::vec3 gravity{0.0f, -9.81f, 0.0f};
}  // namespace

glm::vec3 Physics::Gravity() { return gravity; }

void Physics::SetGravity(const glm::vec3& value) {
    gravity = value;
    if (PhysicsWorld* world = PhysicsWorld::OfActiveScene()) world->SetGravity(value);
}

void Physics::Simulate(float seconds) {
    if (PhysicsWorld* world = PhysicsWorld::OfActiveScene()) world->Step(seconds);
}

void Physics::SimulateFixedStep() { Simulate(Time::FixedDeltaTime()); }

void Physics::SyncTransforms() {
    if (PhysicsWorld* world = PhysicsWorld::OfActiveScene()) world->SyncTransforms();
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, RaycastHit& hit, float maxDistance) {
    PhysicsWorld* world = PhysicsWorld::OfActiveScene();
    return world && world->Raycast(origin, direction, maxDistance, hit);
}

bool Physics::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance) {
    RaycastHit hit;
    // The hit details are discarded; only the yes or no is returned.
    return Raycast(origin, direction, hit, maxDistance);
}

long Physics::StepCount() {
    PhysicsWorld* world = PhysicsWorld::OfActiveScene();
    return world ? world->StepCount() : 0;
}

void Physics::Reset() {
    PhysicsWorld::DropAll();
    gravity = {0.0f, -9.81f, 0.0f};
}

}  // namespace engine
