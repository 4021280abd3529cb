/*
 * Turns a collider's settings and its object's world scale into a Bullet shape, and estimates the
 * volume of that shape. Both functions pick the case by the collider's dynamic type and use the
 * same scaling rules, so a change to one usually needs the same change in the other. Scales are
 * taken as absolute values.
 */
#include "engine/physics/detail/collider_shape.hpp"

#include <algorithm>

#include <btBulletDynamicsCommon.h>

#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/detail/bullet_convert.hpp"
#include "engine/physics/capsule_collider.hpp"
#include "engine/physics/mesh_collider.hpp"
#include "engine/physics/detail/physics_world.hpp"
#include "engine/physics/sphere_collider.hpp"

namespace engine {

using bt::ToBt;

namespace {
constexpr float kPi = 3.14159265358979f;
}  // namespace

float ShapeVolume(const Collider& collider, const glm::vec3& scale) {
    glm::vec3 s = glm::abs(scale);
    if (auto* box = dynamic_cast<const BoxCollider*>(&collider)) {
        glm::vec3 size = glm::abs(box->Size()) * s;
        return size.x * size.y * size.z;
    }
    if (auto* sphere = dynamic_cast<const SphereCollider*>(&collider)) {
        // A sphere cannot be stretched, so the largest axis scale wins: radius 0.5 at scale (1, 3,
        // 2) becomes 1.5.
        float r = sphere->Radius() * std::max({s.x, s.y, s.z});
        return 4.0f / 3.0f * kPi * r * r * r;
    }
    if (auto* capsule = dynamic_cast<const CapsuleCollider*>(&collider)) {
        float r = capsule->Radius() * std::max(s.x, s.z);
        // Height follows the Y scale and radius the larger of X and Z: height 2 and radius 0.5 at
        // scale (1, 2, 1) leave a cylinder of 3 between the caps.
        float h = std::max(0.0f, capsule->Height() * s.y - 2 * r);
        return kPi * r * r * h + 4.0f / 3.0f * kPi * r * r * r;
    }
    return 1.0f;
}

// Builds the collider's shape at its object's world scale. Mesh colliders are exact triangle
// meshes when static and convex hulls on bodies.
void BuildShape(Collider& collider, bool onBody) {
    auto& impl = *collider.PhysicsImpl();
    // The shape goes before the triangles, because a triangle mesh shape refers to them without
    // owning them.
    impl.shape.reset();
    impl.triangles.reset();
    glm::vec3 scale = glm::abs(collider.Transform().LossyScale());
    if (auto* box = dynamic_cast<BoxCollider*>(&collider)) {
        // btBoxShape takes half extents; the floor of 1e-4 keeps a flat or zero-sized box from
        // having no thickness.
        glm::vec3 half = glm::max(glm::abs(box->Size()) * scale * 0.5f, glm::vec3(1e-4f));
        impl.shape = std::make_unique<btBoxShape>(ToBt(half));
    } else if (auto* sphere = dynamic_cast<SphereCollider*>(&collider)) {
        float r = std::max(1e-4f, sphere->Radius() * std::max({scale.x, scale.y, scale.z}));
        impl.shape = std::make_unique<btSphereShape>(r);
    } else if (auto* capsule = dynamic_cast<CapsuleCollider*>(&collider)) {
        float r = std::max(1e-4f, capsule->Radius() * std::max(scale.x, scale.z));
        float h = std::max(0.0f, capsule->Height() * scale.y - 2 * r);
        impl.shape = std::make_unique<btCapsuleShape>(r, h);
    } else if (auto* meshCollider = dynamic_cast<MeshCollider*>(&collider)) {
        Mesh* mesh = meshCollider->SharedMesh().Get();
        if (!mesh || mesh->Vertices().empty()) return;
        auto vertices = mesh->Vertices();
        if (onBody) {
            auto hull = std::make_unique<btConvexHullShape>();
            // Passing false skips the bounds update for each point; recalcLocalAabb() does it once
            // after the margin is set.
            for (const glm::vec3& v : vertices) hull->addPoint(ToBt(v * scale), false);
            hull->optimizeConvexHull();
            // Bullet grows hulls by their margin (4 cm by default): keep the mesh's own size.
            hull->setMargin(0.005f);
            hull->recalcLocalAabb();
            impl.shape = std::move(hull);
            return;
        }
        auto triangles = std::make_unique<btTriangleMesh>(true, false);
        auto indices = mesh->Triangles(0);
        // Leftover indices that do not fill a triangle are ignored: 7 indices give 2 triangles.
        for (std::size_t i = 0; i + 2 < indices.size(); i += 3) {
            triangles->addTriangle(ToBt(vertices[indices[i]] * scale), ToBt(vertices[indices[i + 1]] * scale),
                                   ToBt(vertices[indices[i + 2]] * scale), false);
        }
        if (triangles->getNumTriangles() == 0) return;
        impl.shape = std::make_unique<btBvhTriangleMeshShape>(triangles.get(), true);
        // Kept beside the shape, which reads this data for as long as it lives.
        impl.triangles = std::move(triangles);
    }
}

}  // namespace engine
