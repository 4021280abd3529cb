/*
 * Keeps the object tree and brings components into the state their flags ask for. Create,
 * SetActive and Attach lead to Reconcile or ReconcileComponent, which compare the active and
 * enabled flags with awoken_ and running_ and call the moments that are due. Teardown disables the
 * whole tree first, then destroys components and children, and finally unlinks the object. The
 * walks use copies of the lists because callbacks may add or remove entries.
 */
#include "engine/core/game_object.hpp"

#include <algorithm>

#include "engine/core/build_scope.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"

namespace engine {

GameObject::GameObject(std::string name) : Object(std::move(name)) {
    auto transform = MakeObject<engine::Transform>();
    transform->gameObject_ = this;
    transform->SetName(Name());
    transform_ = transform.Get();
    // The Transform is the first component, and this entry keeps it alive behind the raw pointer
    // transform_. It skips Attach, so its Awake waits for the Reconcile in Create.
    components_.push_back(transform.Shared());
}

GameObject::~GameObject() = default;

Ref<GameObject> GameObject::Create(std::string name, GameObject* parent) {
    auto object = MakeObject<GameObject>(std::move(name));
    // A destroyed parent counts as none: the object becomes a root of the scene for new objects.
    if (parent && !parent->IsDestroyed()) {
        object->scene_ = parent->scene_;
        object->transform_->parent_ = parent->transform_;
        parent->transform_->children_.push_back(object);
    } else {
        auto& scene = SceneManager::SceneForNewObjects();
        object->scene_ = &scene;
        scene.AddRoot(object);
    }
    object->RefreshActiveInHierarchy();
    object->Reconcile();
    return object;
}

const std::vector<Ref<GameObject>>& GameObject::Children() const { return transform_->children_; }

GameObject* GameObject::ParentObject() const {
    return transform_->parent_ ? transform_->parent_->gameObject_ : nullptr;
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active || IsDestroyed()) return;
    activeSelf_ = active;
    bool before = activeInHierarchy_;
    RefreshActiveInHierarchy();
    // Under an inactive parent the object stays inactive in the hierarchy, so SetActive(true)
    // there only records the flag.
    if (before != activeInHierarchy_) Reconcile();
}

// Reads the parent's cached flag without walking further up, so parents must be refreshed before
// their children, as Reconcile does.
void GameObject::RefreshActiveInHierarchy() {
    auto* parent = ParentObject();
    activeInHierarchy_ = activeSelf_ && (!parent || parent->activeInHierarchy_);
}

void GameObject::Attach(std::shared_ptr<Component> component) {
    if (IsDestroyed()) throw std::logic_error("AddComponent on a destroyed GameObject");
    component->gameObject_ = this;
    component->SetName(Name());
    components_.push_back(component);
    // Comes after linking and listing, since Awake may run right here and use its GameObject().
    ReconcileComponent(*component);
}

void GameObject::ReconcileComponent(Component& c) {
    if (c.IsDestroyed() || IsDestroyed()) return;
    if (!activeInHierarchy_) {
        // Deactivating the object stops routines; the branch for a cleared enabled_ below makes no
        // such call.
        RoutineScheduler::StopAll(c);
        if (c.running_) {
            c.SetRunning(false);
            c.Invoke("OnDisable", &Component::OnDisable);
        }
        return;
    }
    if (!c.awoken_) {
        // awoken_ stays false while a scope is open, so a later pass can still give the component
        // its Awake.
        if (BuildScope::IsOpen()) return;
        // Set before the call, so a SetEnabled inside Awake, which comes back here, does not
        // awaken it twice.
        c.awoken_ = true;
        c.Invoke("Awake", &Component::Awake);
        // Awake may have destroyed or deactivated it; that call already settled its state.
        if (c.IsDestroyed() || !activeInHierarchy_) return;
    }
    if (c.enabled_ && !c.running_) {
        if (BuildScope::IsOpen()) return;
        // Set before OnEnable, so a component that disables itself there is seen as running and
        // gets its OnDisable.
        c.SetRunning(true);
        c.Invoke("OnEnable", &Component::OnEnable);
    } else if (!c.enabled_ && c.running_) {
        c.SetRunning(false);
        c.Invoke("OnDisable", &Component::OnDisable);
    }
}

void GameObject::Reconcile() {
    // Holds the object for the whole walk, as a callback may destroy it; the loops check for that
    // before each step.
    auto keep = shared_from_this();
    auto components = components_;
    for (auto& component : components) {
        if (IsDestroyed()) return;
        ReconcileComponent(*component);
    }
    auto children = transform_->children_;
    for (auto& child : children) {
        if (IsDestroyed()) return;
        if (!child) continue;
        child->RefreshActiveInHierarchy();
        child->Reconcile();
    }
}

void GameObject::DisableTree() {
    auto components = components_;
    for (auto& c : components) {
        RoutineScheduler::StopAll(*c);
        if (c->running_) {
            c->SetRunning(false);
            c->Invoke("OnDisable", &Component::OnDisable);
        }
    }
    auto children = transform_->children_;
    for (auto& child : children) {
        if (child) child->DisableTree();
    }
}

void GameObject::Teardown() {
    // Every OnDisable in the tree comes before the first OnDestroy. Components then reach their
    // own Teardown with running_ false and are not disabled twice.
    DisableTree();
    auto components = components_;
    for (auto& component : components) Object::DestroyImmediate(Ref<Object>(component));
    auto children = transform_->children_;
    for (auto& child : children) Object::DestroyImmediate(child);

    auto* parent = transform_->parent_;
    // A parent that is itself destroyed is skipped, because its own Teardown clears its child list
    // at the end.
    if (parent && !parent->GameObject().IsDestroyed()) {
        std::erase_if(parent->children_,
                      [this](const Ref<GameObject>& c) { return c.Shared().get() == this; });
    } else if (!parent && scene_) {
        scene_->RemoveRoot(this);
    }
    transform_->parent_ = nullptr;
    transform_->children_.clear();
    scene_ = nullptr;
    OnDestroy();
}

}  // namespace engine
