// The world's queries: ray casts, the character's sweeps, its depenetration and edge probes.

#include "engine/physics/detail/physics_world.hpp"

#include <cmath>

#include <btBulletDynamicsCommon.h>

#include "engine/physics/detail/bullet_convert.hpp"

namespace engine {

using bt::MakeTransform;
using bt::ToBt;
using bt::ToGlm;

namespace {

// Turns a Bullet object back into engine components, relying on the user index to tell what the
// user pointer is. body is set only for rigid bodies. A bare single shape has no child index, so
// -1 falls back to the first collider. Objects of other kinds give null.
Collider* ColliderOf(const btCollisionObject* object, int childIndex, Rigidbody** body) {
    *body = nullptr;
    switch (object->getUserIndex()) {
    case kStaticColliderObject: return static_cast<Collider*>(object->getUserPointer());
    case kBodyObject: {
        auto* rigidbody = static_cast<Rigidbody*>(object->getUserPointer());
        *body = rigidbody;
        const auto& colliders = rigidbody->PhysicsImpl()->colliders;
        if (childIndex >= 0 && std::size_t(childIndex) < colliders.size())
            return colliders[std::size_t(childIndex)];
        return colliders.empty() ? nullptr : colliders.front();
    }
    default: return nullptr;
    }
}

}  // namespace

// Finds the closest hit. Refresh brings in added and removed components; transforms moved since
// then reach Bullet through SyncTransforms, not here. A hit on an object that is neither static
// collider nor body returns true with a null collider.
bool PhysicsWorld::Raycast(const glm::vec3& origin, const glm::vec3& direction, float maxDistance,
                           RaycastHit& hit) {
    Refresh();
    float length = glm::length(direction);
    // Written as negated comparisons so that NaN is rejected along with zero and negative values.
    if (!(length > 0) || !(maxDistance > 0)) return false;
    glm::vec3 unit = direction / length;
    // Bullet needs a finite segment.
    float distance = std::isfinite(maxDistance) ? maxDistance : 1e6f;
    btVector3 from = ToBt(origin);
    btVector3 to = ToBt(origin + unit * distance);
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        using ClosestRayResultCallback::ClosestRayResultCallback;
        btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool normalInWorld) override {
            // Bullet reports only hits nearer than the closest so far, so the last index stored
            // belongs to the final hit. For a compound it is the child's index; without shape info
            // it is -1.
            childIndex = result.m_localShapeInfo ? result.m_localShapeInfo->m_triangleIndex : -1;
            return ClosestRayResultCallback::addSingleResult(result, normalInWorld);
        }
        int childIndex = -1;
    } callback(from, to);
    dynamics_->rayTest(from, to, callback);
    if (!callback.hasHit()) return false;
    hit.point = ToGlm(callback.m_hitPointWorld);
    hit.normal = glm::normalize(ToGlm(callback.m_hitNormalWorld));
    // The fraction is relative to the segment actually cast: 0.25 of a cast of 100 is 25, whatever
    // the length of direction.
    hit.distance = callback.m_closestHitFraction * distance;
    hit.collider = ColliderOf(callback.m_collisionObject, callback.childIndex, &hit.rigidbody);
    return true;
}

// Moves the shape without rotation from one centre position to the other and reports the first
// surface that opposes the motion. No motion means no hit, which also avoids dividing by a zero
// length below.
bool PhysicsWorld::Sweep(const btConvexShape& shape, const btCollisionObject* self, const glm::vec3& from,
                         const glm::vec3& to, SweepHit& hit) const {
    glm::vec3 motion = to - from;
    float length = glm::length(motion);
    if (!(length > 0)) return false;
    struct Callback : btCollisionWorld::ClosestConvexResultCallback {
        Callback(const btVector3& a, const btVector3& b, const btCollisionObject* self, btVector3 direction)
            : ClosestConvexResultCallback(a, b), self(self), direction(direction) {
            // Objects whose collision mask leaves out characters are ignored.
            m_collisionFilterGroup = btBroadphaseProxy::CharacterFilter;
        }
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
            // The character must not hit itself, and objects without contact response do not block
            // it.
            if (object == self || !object->hasContactResponse()) return false;
            return ClosestConvexResultCallback::needsCollision(proxy);
        }
        // Rejected hits leave the closest fraction untouched, so a blocking surface farther on can
        // still be found. Walking along x over a floor with normal (0, 1, 0) gives a dot product
        // of 0 and is let through; heading down into it gives a negative one and counts.
        btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorld) override {
            btVector3 normal = normalInWorld ? result.m_hitNormalLocal
                                             : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                   result.m_hitNormalLocal;
            // Surfaces the motion leaves or slides along do not block it.
            if (normal.dot(direction) > -1e-3f) return btScalar(1);
            return ClosestConvexResultCallback::addSingleResult(result, true);
        }
        const btCollisionObject* self;
        btVector3 direction;
    } callback(ToBt(from), ToBt(to), self, ToBt(motion / length));
    btTransform start = MakeTransform(from, glm::quat(1, 0, 0, 0));
    btTransform end = MakeTransform(to, glm::quat(1, 0, 0, 0));
    dynamics_->convexSweepTest(&shape, start, end, callback, 0.0f);
    if (!callback.hasHit()) return false;
    // A share of the whole motion: 0.25 on a move of 2 means contact after 0.5.
    hit.fraction = callback.m_closestHitFraction;
    hit.normal = glm::normalize(ToGlm(callback.m_hitNormalWorld));
    hit.point = ToGlm(callback.m_hitPointWorld);
    return true;
}

// Returns how far the surface under the point faces up: 1 for level ground, about 0.87 for a slope
// of 30 degrees. Finding nothing within reach gives 0, the same as a vertical wall.
float PhysicsWorld::SurfaceUpBelow(const glm::vec3& point, float reach, const btCollisionObject* self) const {
    btVector3 from = ToBt(point);
    btVector3 to = ToBt(point - glm::vec3(0.0f, reach, 0.0f));
    struct Callback : btCollisionWorld::ClosestRayResultCallback {
        Callback(const btVector3& a, const btVector3& b, const btCollisionObject* self)
            : ClosestRayResultCallback(a, b), self(self) {}
        bool needsCollision(btBroadphaseProxy* proxy) const override {
            if (proxy->m_clientObject == self) return false;
            return ClosestRayResultCallback::needsCollision(proxy);
        }
        const btCollisionObject* self;
    } callback(from, to, self);
    dynamics_->rayTest(from, to, callback);
    if (!callback.hasHit()) return 0.0f;
    return callback.m_hitNormalWorld.normalized().y();
}

// Pushes the object out of whatever it overlaps, one contact per round, because leaving one
// surface can press it into another. After four rounds the position may still overlap slightly.
// The caller has to use the returned position: the object itself is left at the last pose tested,
// which can lack the final push.
glm::vec3 PhysicsWorld::Depenetrate(btCollisionObject& object, glm::vec3 position) const {
    for (int round = 0; round < 4; ++round) {
        // contactTest works out the bounds from this pose, so the broadphase needs no update
        // between rounds.
        object.setWorldTransform(MakeTransform(position, glm::quat(1, 0, 0, 0)));
        struct Callback : btCollisionWorld::ContactResultCallback {
            explicit Callback(const btCollisionObject* self) : self(self) {}
            bool needsCollision(btBroadphaseProxy* proxy) const override {
                auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
                // Replaces the usual group and mask test altogether: whatever has contact response
                // can push.
                return other != self && other->hasContactResponse();
            }
            btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* a, int, int,
                                     const btCollisionObjectWrapper*, int, int) override {
                // Negative distance means overlap. Overlaps up to 1e-4 are left alone, so resting
                // contact does not cause endless small pushes.
                float depth = point.getDistance();
                if (depth >= -1e-4f) return 0;
                // The normal points from the other object towards ours when ours is A.
                btVector3 normal = a->getCollisionObject() == self ? point.m_normalWorldOnB
                                                                    : -point.m_normalWorldOnB;
                // Only the deepest contact is kept; adding up several contacts with the same floor
                // would push too far.
                if (-depth > deepest) {
                    deepest = -depth;
                    push = normal * -depth;
                }
                return 0;
            }
            const btCollisionObject* self;
            float deepest = 0;
            btVector3 push{0, 0, 0};
        } callback(&object);
        dynamics_->contactTest(&object, callback);
        if (callback.deepest <= 0) break;
        // The extra 1% gets clear of the surface: a depth of 0.1 moves the object by 0.101.
        position += ToGlm(callback.push) * 1.01f;
    }
    return position;
}

// Moves the object and its broadphase box together, so that other queries find it at the new place
// without waiting for a step.
void PhysicsWorld::UpdateObject(btCollisionObject& object, const glm::vec3& position) {
    object.setWorldTransform(MakeTransform(position, glm::quat(1, 0, 0, 0)));
    dynamics_->updateSingleAabb(&object);
}

}  // namespace engine
