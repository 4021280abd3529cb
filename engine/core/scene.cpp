/*
 * Holds a scene's root objects in the order they were added and looks them up, removes or destroys
 * them.
 */
#include "engine/core/scene.hpp"

#include <algorithm>

#include "engine/core/game_object.hpp"

namespace engine {

Scene::~Scene() = default;

Ref<GameObject> Scene::FindRoot(std::string_view name) const {
    for (const auto& root : roots_)
        if (root && root->Name() == name) return root;
    return {};
}

void Scene::DestroyAll() {
    // Iterates over a copy, since destroying a root may remove it from roots_ through RemoveRoot.
    auto roots = roots_;
    for (auto& root : roots) Object::DestroyImmediate(root);
    roots_.clear();
}

void Scene::AddRoot(Ref<GameObject> object) { roots_.push_back(std::move(object)); }

void Scene::RemoveRoot(const GameObject* object) {
    std::erase_if(roots_, [&](const Ref<GameObject>& r) { return r.Shared().get() == object; });
}

}  // namespace engine
