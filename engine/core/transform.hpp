#pragma once
// Position, rotation and scale of a GameObject, and its place in the hierarchy (the Transform
// owns the child objects). Coordinates are left-handed with Y up: forward is +Z, right is +X, up
// is +Y. Rotations are glm quaternions; Euler angles are in degrees and applied about Z first,
// then X, then Y (rotation = Ry * Rx * Rz), so that +Y turns forward towards right, +X tips
// forward down and +Z rolls right towards up. Euler angles read back in [0, 360).
//
// World values are computed from the parents on each call; nothing is cached.

#include <cstddef>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/core/component.hpp"

namespace engine {

enum class Space { Self, World };

class Transform : public Component {
public:
    Transform() = default;

    // --- hierarchy ---
    Transform* Parent() const { return parent_; }
    // Moves this object under `parent` (nullptr: a root of its scene). With worldPositionStays
    // the world position, rotation and scale are kept; otherwise the local values are.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    std::size_t ChildCount() const { return children_.size(); }
    Transform& GetChild(std::size_t index) const;
    // The descendant at a path of names ("Panel/Title"), or nullptr.
    Transform* Find(std::string_view path) const;
    Transform& Root();
    bool IsChildOf(const Transform& ancestor) const;
    std::size_t GetSiblingIndex() const;
    void SetSiblingIndex(std::size_t index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();

    // --- local values ---
    glm::vec3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const glm::vec3& position) { localPosition_ = position; }
    glm::quat LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const glm::quat& rotation);
    glm::vec3 LocalScale() const { return localScale_; }
    void SetLocalScale(const glm::vec3& scale) { localScale_ = scale; }
    glm::vec3 LocalEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);

    // --- world values ---
    glm::vec3 Position() const;
    void SetPosition(const glm::vec3& position);
    glm::quat Rotation() const;
    void SetRotation(const glm::quat& rotation);
    glm::vec3 EulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    // The world scale as far as a scale vector can say it (exact without skewing rotations).
    glm::vec3 LossyScale() const;

    glm::vec3 Forward() const;
    glm::vec3 Right() const;
    glm::vec3 Up() const;

    glm::mat4 LocalToWorldMatrix() const;
    glm::mat4 WorldToLocalMatrix() const;
    glm::vec3 TransformPoint(const glm::vec3& point) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& point) const;
    // Directions are rotated only; vectors are rotated and scaled.
    glm::vec3 TransformDirection(const glm::vec3& direction) const;
    glm::vec3 InverseTransformDirection(const glm::vec3& direction) const;
    glm::vec3 TransformVector(const glm::vec3& vector) const;

    void Translate(const glm::vec3& translation, Space relativeTo = Space::Self);
    void Rotate(const glm::vec3& eulerDegrees, Space relativeTo = Space::Self);
    void Rotate(const glm::vec3& axis, float degrees, Space relativeTo = Space::Self);
    void RotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees);
    // Turns forward towards `target` with up as close to `worldUp` as it can be.
    void LookAt(const glm::vec3& target, const glm::vec3& worldUp = glm::vec3(0, 1, 0));

private:
    friend class engine::GameObject;
    bool CanDestroy() const override;

    Transform* parent_ = nullptr;
    std::vector<Ref<engine::GameObject>> children_;
    glm::vec3 localPosition_{0.0f};
    glm::quat localRotation_{1.0f, 0.0f, 0.0f, 0.0f};
    glm::vec3 localScale_{1.0f};
};

// Euler angles (degrees, Z then X then Y) to a rotation and back.
glm::quat EulerToQuaternion(const glm::vec3& degrees);
glm::vec3 QuaternionToEuler(const glm::quat& rotation);

}  // namespace engine
