#pragma once
// An object of a scene: a name, an active flag, a Transform (always its first component) and a
// list of components. Root objects are owned by the active scene; children are owned by their
// parent's Transform. Destroying an object destroys its children and components: first every
// enabled component of the whole tree gets OnDisable (parent before children), then every
// component gets OnDestroy (parent before children, in the order they were added).
//
// Activation: ActiveInHierarchy() is ActiveSelf() of the object and all its parents. Turning an
// object on calls, object by object from the parent down and component by component, Awake
// (the first time) and OnEnable; turning it off calls OnDisable in the same order and ends the
// routines of its components.

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/object.hpp"

namespace engine {

class Scene;
class Transform;

class GameObject final : public Object {
public:
    // Creates an active object under `parent`, or a root of the active scene (of the scene being
    // built, while a scene's builder runs).
    static Ref<GameObject> Create(std::string name = "GameObject", GameObject* parent = nullptr);
    static Ref<GameObject> Create(std::string name, const Ref<GameObject>& parent) {
        return Create(std::move(name), parent.Get());
    }

    explicit GameObject(std::string name);  // use Create()
    ~GameObject() override;

    engine::Transform& Transform() const { return *transform_; }
    // The scene this object belongs to (nullptr once destroyed).
    engine::Scene* Scene() const { return scene_; }

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);

    // Adds a component constructed from `args`. It is awoken and enabled at once when the object
    // is active (after the builder finishes inside a BuildScope), otherwise on activation.
    template <class T, class... Args>
    Ref<T> AddComponent(Args&&... args) {
        static_assert(std::is_base_of_v<Component, T>);
        auto component = MakeObject<T>(std::forward<Args>(args)...);
        Attach(component.Shared());
        return component;
    }

    // The first live component of type T (enabled or not), or none.
    template <class T>
    Ref<T> GetComponent() const {
        for (const auto& component : components_) {
            if (component->IsDestroyed()) continue;
            if (auto typed = std::dynamic_pointer_cast<T>(component)) return Ref<T>(typed);
        }
        return {};
    }
    template <class T>
    std::vector<Ref<T>> GetComponents() const {
        std::vector<Ref<T>> found;
        CollectComponents<T>(found, false, false);
        return found;
    }
    // This object first, then its children depth first; inactive objects only when asked.
    template <class T>
    Ref<T> GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return {};
        if (auto own = GetComponent<T>()) return own;
        for (const auto& child : Children()) {
            if (auto found = child->GetComponentInChildren<T>(includeInactive)) return found;
        }
        return {};
    }
    template <class T>
    std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<Ref<T>> found;
        CollectComponents<T>(found, true, includeInactive);
        return found;
    }
    // This object first, then its parents up to the root.
    template <class T>
    Ref<T> GetComponentInParent() const;

    const std::vector<std::shared_ptr<Component>>& Components() const { return components_; }
    // The child objects, in sibling order.
    const std::vector<Ref<GameObject>>& Children() const;

private:
    friend class engine::Transform;
    friend class Component;
    friend class Scene;
    friend class BuildScope;
    friend class SceneTreeMover;

    void Attach(std::shared_ptr<Component> component);
    void Teardown() override;
    void DisableTree();
    // Brings every component of this tree to the state its flags ask for.
    void Reconcile();
    void ReconcileComponent(Component& component);
    void RefreshActiveInHierarchy();
    GameObject* ParentObject() const;

    template <class T>
    void CollectComponents(std::vector<Ref<T>>& found, bool recurse, bool includeInactive) const {
        if (recurse && !includeInactive && !activeInHierarchy_) return;
        for (const auto& component : components_) {
            if (component->IsDestroyed()) continue;
            if (auto typed = std::dynamic_pointer_cast<T>(component)) found.emplace_back(typed);
        }
        if (!recurse) return;
        for (const auto& child : Children())
            child->CollectComponents<T>(found, true, includeInactive);
    }

    std::vector<std::shared_ptr<Component>> components_;
    engine::Transform* transform_ = nullptr;
    engine::Scene* scene_ = nullptr;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
};

template <class T>
Ref<T> GameObject::GetComponentInParent() const {
    for (const GameObject* object = this; object; object = object->ParentObject()) {
        if (auto found = object->GetComponent<T>()) return found;
    }
    return {};
}

template <class T>
Ref<T> Component::GetComponent() const {
    return gameObject_->GetComponent<T>();
}

}  // namespace engine
