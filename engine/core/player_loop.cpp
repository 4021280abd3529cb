/*
 * Runs the Start, FixedUpdate, Update and LateUpdate passes through one shared walk,
 * ForEachComponent. The walk collects shared pointers from the loaded scenes into a list, then
 * calls the components that are not on their way out. The started_ flag ties the passes together:
 * RunStart sets it, and the other three skip components without it.
 */
#include "engine/core/player_loop.hpp"

#include <memory>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"

namespace engine {
namespace {
// Reused between passes so that a steady frame allocates nothing.
std::vector<std::shared_ptr<Component>>& Snapshot() {
    static std::vector<std::shared_ptr<Component>> snapshot;
    return snapshot;
}

void Collect(const GameObject& object, std::vector<std::shared_ptr<Component>>& out) {
    // Returning here leaves out the whole subtree, so children of an inactive or dying object are
    // not visited either.
    if (!object.ActiveInHierarchy() || object.IsDestroyed() || object.IsDestroyPending()) return;
    for (const auto& component : object.Components()) out.push_back(component);
    for (const auto& child : object.Children())
        if (child) Collect(*child, out);
}

// True once the component or one of its objects is destroyed or waits to be.
bool IsGoing(const Component& component) {
    if (component.IsDestroyed() || component.IsDestroyPending()) return true;
    for (const auto* t = &component.Transform(); t; t = t->Parent()) {
        const auto& object = t->GameObject();
        if (object.IsDestroyed() || object.IsDestroyPending()) return true;
    }
    return false;
}

template <class F>
void ForEachComponent(F&& call) {
    auto& snapshot = Snapshot();
    snapshot.clear();
    for (Scene* scene : SceneManager::LoadedScenes())
        for (const auto& root : scene->RootGameObjects())
            if (root) Collect(*root, snapshot);
    // A pass may start another through a nested loop in tests; work on a local copy then.
    std::vector<std::shared_ptr<Component>> local;
    local.swap(snapshot);
    for (auto& component : local) {
        // Checked right before the call, since an earlier call in this pass may have destroyed
        // this component or an ancestor object.
        if (!IsGoing(*component)) call(*component);
    }
    local.clear();
    // clear() keeps the capacity, so the buffer goes back for the next pass unless a nested pass
    // left a larger one.
    if (snapshot.capacity() < local.capacity()) snapshot.swap(local);
}
}  // namespace

void PlayerLoop::RunStart() {
    ForEachComponent([](Component& c) {
        if (c.running_ && !c.started_) {
            // Set before the call, so a pass nested inside Start does not start the component
            // twice.
            c.started_ = true;
            c.Invoke("Start", &Component::Start);
        }
    });
}

void PlayerLoop::RunFixedUpdate() {
    ForEachComponent([](Component& c) {
        if (c.running_ && c.started_) c.Invoke("FixedUpdate", &Component::FixedUpdate);
    });
}

void PlayerLoop::RunUpdate() {
    ForEachComponent([](Component& c) {
        if (c.running_ && c.started_) c.Invoke("Update", &Component::Update);
    });
}

void PlayerLoop::RunLateUpdate() {
    ForEachComponent([](Component& c) {
        if (c.running_ && c.started_) c.Invoke("LateUpdate", &Component::LateUpdate);
    });
}

}  // namespace engine
