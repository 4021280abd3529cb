/*
 * Owns the loaded scenes and turns load and unload calls into changes of that set. While the app
 * plays, calls are queued in pending and ProcessPendingLoad carries them out in order; otherwise
 * LoadNow or UnloadNow runs at once. A load creates the scene, refreshes the list of loaded scenes
 * and hands over to Build. Build runs the builder with building set, so that SceneForNewObjects
 * directs new roots there, then raises the loaded event.
 */
#include "engine/core/scene_manager.hpp"

#include <map>
#include <memory>
#include <stdexcept>

#include "engine/core/build_scope.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"

namespace engine {
namespace {
struct Request {
    std::string name;
    LoadSceneMode mode = LoadSceneMode::Single;
    bool unload = false;
};

struct SceneState {
    std::map<std::string, SceneManager::Builder, std::less<>> builders;
    std::unique_ptr<Scene> active;
    std::vector<std::unique_ptr<Scene>> additive;
    std::unique_ptr<Scene> kept;
    std::vector<Scene*> loaded;  // active, additive..., kept
    Scene* building = nullptr;
    std::vector<Request> pending;
    Event<Scene&> loaded_;
};
SceneState& S() {
    static SceneState state;
    return state;
}

// Rebuilds the plain pointers in loaded from the owning members. It has to run after each change
// of owner, or LoadedScenes would hand out pointers to freed scenes; it also makes sure there is
// an active scene.
void Relist() {
    auto& s = S();
    s.loaded.clear();
    if (!s.active) s.active = std::make_unique<Scene>("Untitled");
    s.loaded.push_back(s.active.get());
    for (auto& scene : s.additive) s.loaded.push_back(scene.get());
    if (s.kept) s.loaded.push_back(s.kept.get());
}

void Build(Scene& scene, const SceneManager::Builder& builder, const std::string& name) {
    auto& s = S();
    // Saved and restored because a builder may load another scene at once, which nests Build.
    Scene* outer = s.building;
    s.building = &scene;
    try {
        // Closes before building is restored, so root objects created while the new components
        // awake still land in this scene.
        BuildScope scope;
        builder(scene);
    } catch (...) {
        Log::Exception(std::current_exception(), "building scene \"" + name + "\"");
    }
    s.building = outer;
    s.loaded_.Raise(scene);
}

void LoadNow(const std::string& name, LoadSceneMode mode) {
    auto& s = S();
    auto found = s.builders.find(name);
    if (found == s.builders.end()) return;
    auto builder = found->second;  // the builder may register scenes itself
    if (mode == LoadSceneMode::Single) {
        // The kept scene is left out, which is how its objects survive a load.
        for (auto& scene : s.additive) scene->DestroyAll();
        s.additive.clear();
        if (s.active) s.active->DestroyAll();
        s.active = std::make_unique<Scene>(name);
        Relist();
        Time::MarkSceneLoaded();
        Build(*s.active, builder, name);
    } else {
        s.additive.push_back(std::make_unique<Scene>(name));
        // Refers to the heap object, not the vector slot, so it stays valid when the builder adds
        // further scenes.
        Scene& scene = *s.additive.back();
        Relist();
        Build(scene, builder, name);
    }
}

void UnloadNow(const std::string& name) {
    auto& s = S();
    for (auto it = s.additive.rbegin(); it != s.additive.rend(); ++it) {
        if ((*it)->Name() != name) continue;
        std::unique_ptr<Scene> scene = std::move(*it);
        // A reverse iterator's base() lies one element further on: for the last of three scenes
        // it.base() is end(), and next(it).base() is index 2.
        s.additive.erase(std::next(it).base());
        // Relisted first, so code run by the destruction no longer sees this scene as loaded.
        Relist();
        scene->DestroyAll();
        return;
    }
}

bool IsLoadedAdditively(std::string_view name) {
    for (const auto& scene : S().additive)
        if (scene->Name() == name) return true;
    // Queued additive loads count too, so a scene can be loaded and unloaded within one frame.
    for (const auto& request : S().pending)
        if (!request.unload && request.mode == LoadSceneMode::Additive && request.name == name) return true;
    return false;
}

void SetSceneOfTree(GameObject& object, Scene* scene);
}  // namespace

// Friend of GameObject: retargets a tree's scene pointer.
class SceneTreeMover {
public:
    static void Set(GameObject& object, Scene* scene) {
        object.scene_ = scene;
        for (const auto& child : object.Children())
            if (child) Set(*child, scene);
    }
};

namespace {
void SetSceneOfTree(GameObject& object, Scene* scene) { SceneTreeMover::Set(object, scene); }
}  // namespace

void SceneManager::RegisterScene(std::string name, Builder builder) {
    if (!builder) throw std::invalid_argument("Scene \"" + name + "\" needs a builder");
    S().builders[std::move(name)] = std::move(builder);
}

bool SceneManager::HasScene(std::string_view name) { return S().builders.contains(name); }

std::vector<std::string> SceneManager::SceneNames() {
    std::vector<std::string> names;
    for (const auto& [name, builder] : S().builders) names.push_back(name);
    return names;
}

void SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
    if (!HasScene(name))
        throw std::invalid_argument("No scene named \"" + std::string(name) + "\" is registered");
    if (Object::IsPlaying()) {
        auto& pending = S().pending;
        // A Single load drops every request queued before it, unloads included: with additive A
        // and an unload of B waiting, loading C leaves just C. Requests made afterwards are
        // appended and run after it.
        if (mode == LoadSceneMode::Single) pending.clear();
        pending.push_back({std::string(name), mode, false});
    } else {
        LoadNow(std::string(name), mode);
    }
}

void SceneManager::UnloadScene(std::string_view name) {
    if (!IsLoadedAdditively(name))
        throw std::invalid_argument("No scene named \"" + std::string(name) + "\" is loaded additively");
    if (Object::IsPlaying()) {
        S().pending.push_back({std::string(name), LoadSceneMode::Additive, true});
    } else {
        UnloadNow(std::string(name));
    }
}

Scene& SceneManager::ActiveScene() {
    auto& s = S();
    if (!s.active) Relist();
    return *s.active;
}

std::span<Scene* const> SceneManager::LoadedScenes() {
    auto& s = S();
    if (!s.active) Relist();
    return s.loaded;
}

std::string SceneManager::PendingScene() {
    const auto& pending = S().pending;
    for (auto it = pending.rbegin(); it != pending.rend(); ++it)
        if (!it->unload && it->mode == LoadSceneMode::Single) return it->name;
    return "";
}

Scene& SceneManager::DontDestroyOnLoadScene() {
    auto& s = S();
    if (!s.kept) {
        s.kept = std::make_unique<Scene>("DontDestroyOnLoad");
        Relist();
    }
    return *s.kept;
}

void SceneManager::DontDestroyOnLoad(GameObject& object) {
    if (object.IsDestroyed()) return;
    GameObject* root = &object;
    while (Transform* parent = root->Transform().Parent()) root = &parent->GameObject();
    Scene& kept = DontDestroyOnLoadScene();
    Scene* from = root->Scene();
    if (from == &kept) return;
    // This reference holds the root alive between leaving its old scene's list and entering the
    // new one.
    Ref<GameObject> keep = RefTo(*root);
    if (from) from->RemoveRoot(root);
    kept.AddRoot(keep);
    SetSceneOfTree(*root, &kept);
}

Event<Scene&>& SceneManager::SceneLoaded() { return S().loaded_; }

void SceneManager::ProcessPendingLoad() {
    auto& s = S();
    if (s.pending.empty()) return;
    std::vector<Request> requests;
    // Taken out first, so requests queued by a builder wait for the next call instead of changing
    // the vector being walked.
    requests.swap(s.pending);
    for (const auto& request : requests) {
        if (request.unload) {
            UnloadNow(request.name);
        } else {
            LoadNow(request.name, request.mode);
        }
    }
}

Scene& SceneManager::SceneForNewObjects() {
    auto& s = S();
    return s.building ? *s.building : ActiveScene();
}

void SceneManager::DestroyAllScenes() {
    auto& s = S();
    for (auto& scene : s.additive) scene->DestroyAll();
    if (s.active) s.active->DestroyAll();
    if (s.kept) s.kept->DestroyAll();
}

void SceneManager::Reset() {
    auto& s = S();
    DestroyAllScenes();
    // Deferred destruction finishes while the scenes still exist, since objects keep plain
    // pointers to their scene.
    Object::ProcessDeferredDestroys();
    s.additive.clear();
    s.kept.reset();
    s.active = std::make_unique<Scene>("Untitled");
    Relist();
    s.builders.clear();
    s.pending.clear();
    s.loaded_.Clear();
}

}  // namespace engine
