#pragma once
// Base of the shapes that collide. A collider on an object with a Rigidbody, or under one, is
// part of that body (several make a compound); a collider with no Rigidbody above it is static
// scenery. The shape follows the Transform's world scale when it is registered (scale changes
// later take effect on the next enable).

#include <memory>

#include <glm/glm.hpp>

#include "engine/core/component.hpp"

namespace engine {

class Rigidbody;

// Surface values as Bullet combines them (friction multiplied, restitution multiplied).
struct PhysicMaterial {
    float friction = 0.6f;
    float bounciness = 0.0f;
};

class Collider : public Component {
public:
    ~Collider() override;

    // Offset of the shape in the object's local space.
    const glm::vec3& Center() const { return center_; }
    void SetCenter(const glm::vec3& center);
    const PhysicMaterial& Material() const { return material_; }
    void SetMaterial(const PhysicMaterial& material);

    // The Rigidbody this collider belongs to, or nullptr when it is static.
    Rigidbody* AttachedRigidbody() const;

    // --- used by the physics world ---
    struct Impl;
    Impl* PhysicsImpl() const { return impl_.get(); }

protected:
    Collider();
    void OnEnable() override;
    void OnDisable() override;
    // The shape changed: rebuild it (in the body's compound, or the static object).
    void ShapeChanged();

private:
    friend class PhysicsWorld;
    glm::vec3 center_{0.0f};
    PhysicMaterial material_;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
