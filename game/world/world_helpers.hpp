#pragma once
// Small helpers the driving world's components share: showing and hiding scene objects (lamps,
// buttons, panels), binding a control's event to a component so that the binding dies with the
// component, and the quaternion steps of the cameras, lids and self-driving cars.

#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/async/event.hpp"
#include "engine/core/game_object.hpp"

namespace game {

using LampList = std::vector<engine::Ref<engine::GameObject>>;

// Shows or hides an object; none is skipped.
inline void SetShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}
// Shows or hides the object a component (a button, a canvas) sits on; none is skipped.
template <class C>
    requires std::is_base_of_v<engine::Component, C>
void SetShown(const engine::Ref<C>& component, bool shown) {
    if (component) component->GameObject().SetActive(shown);
}
inline void SetAllShown(const LampList& objects, bool shown) {
    for (const auto& object : objects) SetShown(object, shown);
}
inline bool IsShown(const engine::Ref<engine::GameObject>& object) {
    return object && object->ActiveSelf();
}
template <class C>
    requires std::is_base_of_v<engine::Component, C>
bool IsShown(const engine::Ref<C>& component) {
    return component && component->GameObject().ActiveSelf();
}

// Subscribes `handler` to `event` for as long as `owner` lives: once the owner is destroyed the
// handler does nothing (the event may well outlive it, a button shared between cars does).
template <class Owner, class Handler, class... Args>
engine::EventHandle BindWhileAlive(engine::Event<Args...>& event, Owner& owner, Handler handler) {
    std::weak_ptr<engine::Object> alive = owner.weak_from_this();
    return event.Subscribe([alive, handler = std::move(handler)](Args... args) {
        auto object = alive.lock();
        if (!object || object->IsDestroyed()) return;
        handler(args...);
    });
}

// Normalised linear interpolation along the shorter arc, t clamped to 0..1.
inline glm::quat LerpRotation(const glm::quat& from, const glm::quat& to, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    glm::quat end = glm::dot(from, to) < 0.0f ? -to : to;
    glm::quat mixed = from * (1.0f - t) + end * t;
    float length = glm::length(mixed);
    return length > 1e-8f ? mixed / length : to;
}
// Spherical interpolation along the shorter arc, t clamped to 0..1.
inline glm::quat SlerpRotation(const glm::quat& from, const glm::quat& to, float t) {
    return glm::normalize(glm::slerp(from, to, std::clamp(t, 0.0f, 1.0f)));
}
// The rotation whose forward (+Z) is `direction` with up as near `up` as it can be; the identity
// for a zero direction.
inline glm::quat LookRotation(const glm::vec3& direction, const glm::vec3& up = {0, 1, 0}) {
    if (glm::length(direction) < 1e-6f) return glm::quat(1, 0, 0, 0);
    glm::vec3 forward = glm::normalize(direction);
    glm::vec3 upward = up;
    if (glm::length(glm::cross(upward, forward)) < 1e-6f)
        upward = std::abs(forward.z) < 0.9f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    return glm::quatLookAtLH(forward, upward);
}

}  // namespace game
