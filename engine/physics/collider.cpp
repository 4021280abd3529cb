/*
 * Ties colliders to the physics world: enabling registers them, disabling or destroying removes
 * them. Setters do not touch Bullet; they store the value and mark the collider, its owning body
 * and the world as dirty. The rebuilding is left to the world's refresh.
 */
#include "engine/physics/collider.hpp"

#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/capsule_collider.hpp"
#include "engine/physics/mesh_collider.hpp"
#include "engine/physics/detail/physics_world.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/sphere_collider.hpp"

namespace engine {

namespace {
Scene* SceneOf(const Component& component) {
    Scene* scene = component.GameObject().Scene();
    return scene ? scene : &SceneManager::ActiveScene();
}
}  // namespace

Collider::Collider() : impl_(std::make_unique<Impl>()) {}

Collider::~Collider() {
    if (impl_->world) impl_->world->Remove(*this);
}

void Collider::OnEnable() { PhysicsWorld::Of(SceneOf(*this)).Add(*this); }

void Collider::OnDisable() {
    if (impl_->world) impl_->world->Remove(*this);
}

// Before the collider has an owner or a world, only its own flag is set. A body needs its flag
// too, since the shape is part of its compound.
void Collider::ShapeChanged() {
    impl_->shapeDirty = true;
    if (impl_->owner) impl_->owner->PhysicsImpl()->dirty = true;
    if (impl_->world) impl_->world->MarkDirty();
}

void Collider::SetCenter(const glm::vec3& center) {
    if (center == center_) return;
    center_ = center;
    ShapeChanged();
}

void Collider::SetMaterial(const PhysicMaterial& material) {
    material_ = material;
    ShapeChanged();
}

Rigidbody* Collider::AttachedRigidbody() const {
    Ref<Rigidbody> body = GameObject().GetComponentInParent<Rigidbody>();
    // A disabled body counts as none, and the search does not go on above it.
    return body && body->IsActiveAndEnabled() ? body.Get() : nullptr;
}

void BoxCollider::SetSize(const glm::vec3& size) {
    if (size == size_) return;
    size_ = size;
    ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
    if (radius == radius_) return;
    radius_ = radius;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
    if (radius == radius_) return;
    radius_ = radius;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    if (height == height_) return;
    height_ = height;
    ShapeChanged();
}

// There is no equality test, unlike in the size setters, so passing the same mesh again after
// editing it still triggers a rebuild.
void MeshCollider::SetSharedMesh(Ref<Mesh> mesh) {
    mesh_ = std::move(mesh);
    ShapeChanged();
}

}  // namespace engine
