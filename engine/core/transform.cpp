/*
 * Places objects in a tree and converts between local and world space. Only local position,
 * rotation and scale are stored; world getters recurse through parent_ up to the root, and world
 * setters convert back through the parent before storing. An object with a parent is listed in
 * that parent's children_, and a root in its scene's roots_, so SetParent and the sibling methods
 * work on whichever list applies. Most turning and moving methods end in SetPosition, SetRotation
 * or SetLocalRotation, and the latter two normalise the result.
 */
#include "engine/core/transform.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_manager.hpp"

namespace engine {
namespace {
constexpr glm::vec3 kRight(1, 0, 0);
constexpr glm::vec3 kUp(0, 1, 0);
constexpr glm::vec3 kForward(0, 0, 1);

float Wrap360(float degrees) {
    // fmod keeps the sign, so -450 becomes -90 here and 270 after the next line.
    float wrapped = std::fmod(degrees, 360.0f);
    if (wrapped < 0) wrapped += 360.0f;
    // Rounding can leave -0.00001 + 360 = 360: read that as 0.
    return wrapped >= 360.0f ? 0.0f : wrapped;
}
}  // namespace

glm::quat EulerToQuaternion(const glm::vec3& degrees) {
    glm::vec3 r = glm::radians(degrees);
    return glm::angleAxis(r.y, kUp) * glm::angleAxis(r.x, kRight) * glm::angleAxis(r.z, kForward);
}

glm::vec3 QuaternionToEuler(const glm::quat& rotation) {
    glm::mat3 m = glm::mat3_cast(glm::normalize(rotation));
    // m[column][row]; for R = Ry * Rx * Rz: m(1,2) = -sin x, m(0,2) = sin y cos x,
    // m(2,2) = cos y cos x, m(1,0) = cos x sin z, m(1,1) = cos x cos z.
    auto at = [&](int row, int column) { return m[column][row]; };
    // Rounding can push the element slightly past 1, for which asin would return NaN.
    float sx = std::clamp(-at(1, 2), -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    // Near 90 degrees of pitch cos x approaches 0, and so do all four elements read below, leaving
    // atan2 nothing reliable to work with. The limit is reached about a quarter of a degree from
    // vertical.
    if (std::abs(sx) < 0.99999f) {
        y = std::atan2(at(0, 2), at(2, 2));
        z = std::atan2(at(1, 0), at(1, 1));
    } else {  // looking straight up or down: roll folds into yaw
        // With roll taken as 0, the first column is (cos y, 0, -sin y), which still gives the yaw.
        // At a pitch of 90, a yaw of 30 with a roll of 10 reads back as yaw 20 and roll 0, the
        // same rotation.
        y = std::atan2(-at(2, 0), at(0, 0));
        z = 0;
    }
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

bool Transform::CanDestroy() const {
    // Destruction goes ahead only as part of destroying the whole object; otherwise the request is
    // logged and refused.
    if (GameObject().IsDestroyed()) return true;
    Log::Error("The Transform of \"" + GameObject().Name() +
               "\" cannot be destroyed apart from its GameObject; destroy the GameObject instead");
    return false;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (parent == parent_) return;
    auto& self = GameObject();
    if (self.IsDestroyed()) return;
    // A cycle would make Root, IsChildOf and the world getters climb without end. This check and
    // the next throw before anything has been changed.
    if (parent && (parent == this || parent->IsChildOf(*this)))
        throw std::invalid_argument("\"" + self.Name() +
                                    "\" cannot be moved under itself or its own descendant");
    if (parent && parent->GameObject().IsDestroyed())
        throw std::invalid_argument("\"" + self.Name() + "\" cannot be moved under a destroyed object");

    // World values depend on the parent chain, so they have to be read before parent_ changes.
    glm::vec3 position = Position();
    glm::quat rotation = Rotation();
    glm::vec3 scale = LossyScale();
    // Holds the object while it is in neither list, and is the reference that the new list stores.
    Ref<engine::GameObject> keep = RefTo(self);

    if (parent_) {
        std::erase_if(parent_->children_,
                      [&](const Ref<engine::GameObject>& c) { return c.Shared().get() == &self; });
    } else if (self.scene_) {
        self.scene_->RemoveRoot(&self);
    }
    parent_ = parent;
    if (parent) {
        parent->children_.push_back(keep);
        self.scene_ = parent->GameObject().scene_;
    } else {
        // An object that leaves a parent stays in its scene; only one without a scene is given the
        // scene for new objects.
        if (!self.scene_) self.scene_ = &SceneManager::SceneForNewObjects();
        self.scene_->AddRoot(keep);
    }

    if (worldPositionStays) {
        // parent_ is already the new parent, so these setters convert the saved world values into
        // its space.
        SetPosition(position);
        SetRotation(rotation);
        glm::vec3 parentScale = parent ? parent->LossyScale() : glm::vec3(1.0f);
        // An axis on which the parent's scale is almost zero is divided by 1 instead, which avoids
        // an infinite local scale. Normally a world scale of 6 under a parent scale of 2 gives a
        // local 3.
        auto safe = [](float s) { return std::abs(s) < 1e-12f ? 1.0f : s; };
        localScale_ = scale / glm::vec3(safe(parentScale.x), safe(parentScale.y), safe(parentScale.z));
    }

    // The new parent may be active or inactive, so the flag is recomputed, and Reconcile runs only
    // when it really changed.
    bool before = self.activeInHierarchy_;
    self.RefreshActiveInHierarchy();
    if (before != self.activeInHierarchy_) self.Reconcile();
}

Transform& Transform::GetChild(std::size_t index) const {
    if (index >= children_.size())
        throw std::out_of_range("Child index " + std::to_string(index) + " of \"" +
                                GameObject().Name() + "\" is out of range");
    return children_[index]->Transform();
}

Transform* Transform::Find(std::string_view path) const {
    // Takes one name per round: "Panel/Title" looks for Panel among the children, then for Title
    // among Panel's. The first child with a matching name is followed without backtracking, so a
    // second Panel is not searched. An empty path returns this transform, and a trailing slash is
    // ignored.
    const Transform* current = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        auto name = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const Transform* next = nullptr;
        for (const auto& child : current->children_) {
            if (child && child->Name() == name) {
                next = &child->Transform();
                break;
            }
        }
        if (!next) return nullptr;
        current = next;
    }
    return const_cast<Transform*>(current);
}

Transform& Transform::Root() {
    Transform* t = this;
    while (t->parent_) t = t->parent_;
    return *t;
}

// A transform counts as a child of itself, which SetParent relies on to refuse cycles.
bool Transform::IsChildOf(const Transform& ancestor) const {
    for (const Transform* t = this; t; t = t->parent_)
        if (t == &ancestor) return true;
    return false;
}

namespace {
template <class List>
std::size_t IndexIn(const List& list, const GameObject* object) {
    for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].Shared().get() == object) return i;
    // An object that is not in the list also gives 0, so the result does not prove membership.
    return 0;
}
template <class List>
void MoveTo(List& list, std::size_t from, std::size_t to) {
    if (list.empty()) return;
    // `to` is the final position, counted after the removal: moving A from 0 to 2 in A, B, C, D
    // gives B, C, A, D. Larger values are cut to the last place.
    to = std::min(to, list.size() - 1);
    auto item = std::move(list[from]);
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(item));
}
}  // namespace

std::size_t Transform::GetSiblingIndex() const {
    if (parent_) return IndexIn(parent_->children_, &GameObject());
    if (auto* scene = GameObject().Scene()) return IndexIn(scene->roots_, &GameObject());
    return 0;
}

void Transform::SetSiblingIndex(std::size_t index) {
    std::size_t from = GetSiblingIndex();
    if (parent_) {
        MoveTo(parent_->children_, from, index);
    } else if (auto* scene = GameObject().Scene()) {
        MoveTo(scene->roots_, from, index);
    }
}

// The largest size_t, which MoveTo cuts to the last index.
void Transform::SetAsLastSibling() { SetSiblingIndex(static_cast<std::size_t>(-1)); }

void Transform::SetLocalRotation(const glm::quat& rotation) {
    localRotation_ = glm::normalize(rotation);
}
glm::vec3 Transform::LocalEulerAngles() const { return QuaternionToEuler(localRotation_); }
void Transform::SetLocalEulerAngles(const glm::vec3& degrees) {
    localRotation_ = EulerToQuaternion(degrees);
}

glm::vec3 Transform::Position() const {
    return parent_ ? parent_->TransformPoint(localPosition_) : localPosition_;
}
void Transform::SetPosition(const glm::vec3& position) {
    localPosition_ = parent_ ? parent_->InverseTransformPoint(position) : position;
}
glm::quat Transform::Rotation() const {
    return parent_ ? parent_->Rotation() * localRotation_ : localRotation_;
}
void Transform::SetRotation(const glm::quat& rotation) {
    // Solves parent * local = world for the local rotation.
    localRotation_ = glm::normalize(parent_ ? glm::inverse(parent_->Rotation()) * rotation : rotation);
}
glm::vec3 Transform::EulerAngles() const { return QuaternionToEuler(Rotation()); }
void Transform::SetEulerAngles(const glm::vec3& degrees) { SetRotation(EulerToQuaternion(degrees)); }
glm::vec3 Transform::LossyScale() const {
    return parent_ ? parent_->LossyScale() * localScale_ : localScale_;
}

glm::vec3 Transform::Forward() const { return Rotation() * kForward; }
glm::vec3 Transform::Right() const { return Rotation() * kRight; }
glm::vec3 Transform::Up() const { return Rotation() * kUp; }

glm::mat4 Transform::LocalToWorldMatrix() const {
    // Read from right to left: a point is scaled, then rotated, then moved, and after that taken
    // through the parent's matrix.
    glm::mat4 local = glm::translate(glm::mat4(1.0f), localPosition_) *
                      glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1.0f), localScale_);
    return parent_ ? parent_->LocalToWorldMatrix() * local : local;
}
// Needs non-zero scales all the way up to the root, because a matrix flattened along an axis has
// no inverse.
glm::mat4 Transform::WorldToLocalMatrix() const { return glm::inverse(LocalToWorldMatrix()); }

glm::vec3 Transform::TransformPoint(const glm::vec3& point) const {
    return glm::vec3(LocalToWorldMatrix() * glm::vec4(point, 1.0f));
}
glm::vec3 Transform::InverseTransformPoint(const glm::vec3& point) const {
    return glm::vec3(WorldToLocalMatrix() * glm::vec4(point, 1.0f));
}
glm::vec3 Transform::TransformDirection(const glm::vec3& direction) const {
    return Rotation() * direction;
}
glm::vec3 Transform::InverseTransformDirection(const glm::vec3& direction) const {
    return glm::inverse(Rotation()) * direction;
}
glm::vec3 Transform::TransformVector(const glm::vec3& vector) const {
    // The zero w leaves out the translation, while TransformPoint passes 1 to include it.
    return glm::vec3(LocalToWorldMatrix() * glm::vec4(vector, 0.0f));
}

void Transform::Translate(const glm::vec3& translation, Space relativeTo) {
    // Self turns the offset but does not scale it, so a length of 1 moves the object by 1 world
    // unit even under a scaled parent.
    SetPosition(Position() + (relativeTo == Space::Self ? TransformDirection(translation) : translation));
}

void Transform::Rotate(const glm::vec3& eulerDegrees, Space relativeTo) {
    glm::quat q = EulerToQuaternion(eulerDegrees);
    if (relativeTo == Space::Self) {
        // Multiplying on the right turns about the object's own axes; on the left, as in the World
        // branch, about the world's.
        SetLocalRotation(localRotation_ * q);
    } else {
        SetRotation(q * Rotation());
    }
}

void Transform::Rotate(const glm::vec3& axis, float degrees, Space relativeTo) {
    // An axis of no length cannot be normalised and would fill the rotation with NaN, so the call
    // does nothing.
    if (glm::length(axis) < 1e-12f) return;
    glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    if (relativeTo == Space::Self) {
        SetLocalRotation(localRotation_ * q);
    } else {
        SetRotation(q * Rotation());
    }
}

void Transform::RotateAround(const glm::vec3& point, const glm::vec3& axis, float degrees) {
    if (glm::length(axis) < 1e-12f) return;
    glm::quat q = glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
    // Turns the offset from the point: from (1, 0, 0), 90 degrees about +Y around the origin leads
    // to (0, 0, -1). The rotation then turns by the same amount, so the object keeps the same side
    // towards the point.
    SetPosition(point + q * (Position() - point));
    SetRotation(q * Rotation());
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& worldUp) {
    glm::vec3 direction = target - Position();
    if (glm::length(direction) < 1e-6f) return;
    direction = glm::normalize(direction);
    glm::vec3 up = worldUp;
    // An up vector parallel to the direction spans no plane with it. Looking straight up falls
    // back to +Z, and a direction close to the Z axis to +X.
    if (glm::length(glm::cross(up, direction)) < 1e-6f) up = std::abs(direction.z) < 0.9f ? kForward : kRight;
    SetRotation(glm::quatLookAtLH(direction, up));
}

}  // namespace engine
