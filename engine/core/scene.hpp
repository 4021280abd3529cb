#pragma once
// A loaded scene: its name and the root objects it owns. The SceneManager holds the loaded ones.

#include <string>
#include <vector>

#include "engine/core/object.hpp"

namespace engine {

class GameObject;

class Scene {
public:
    explicit Scene(std::string name) : name_(std::move(name)) {}
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& Name() const { return name_; }
    const std::vector<Ref<GameObject>>& RootGameObjects() const { return roots_; }
    // The first root with this name, or none.
    Ref<GameObject> FindRoot(std::string_view name) const;

    // Destroys every object of the scene at once.
    void DestroyAll();

private:
    friend class GameObject;
    friend class Transform;
    friend class SceneManager;
    void AddRoot(Ref<GameObject> object);
    void RemoveRoot(const GameObject* object);

    std::string name_;
    std::vector<Ref<GameObject>> roots_;
};

}  // namespace engine
