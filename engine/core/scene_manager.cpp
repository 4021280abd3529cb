#include "engine/core/scene_manager.hpp"

#include <map>
#include <memory>
#include <stdexcept>

#include "engine/core/build_scope.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/time.hpp"

namespace engine {
namespace {
struct SceneState {
    std::map<std::string, SceneManager::Builder, std::less<>> builders;
    std::unique_ptr<Scene> active;
    std::string pending;
    Event<Scene&> loaded;
};
SceneState& S() {
    static SceneState state;
    return state;
}

void LoadNow(const std::string& name) {
    auto& s = S();
    auto found = s.builders.find(name);
    if (found == s.builders.end()) return;
    auto builder = found->second;  // the builder may register scenes itself
    if (s.active) s.active->DestroyAll();
    s.active = std::make_unique<Scene>(name);
    Time::MarkSceneLoaded();
    try {
        BuildScope scope;
        builder(*s.active);
    } catch (...) {
        Log::Exception(std::current_exception(), "building scene \"" + name + "\"");
    }
    s.loaded.Raise(*s.active);
}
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

void SceneManager::LoadScene(std::string_view name) {
    if (!HasScene(name))
        throw std::invalid_argument("No scene named \"" + std::string(name) + "\" is registered");
    if (Object::IsPlaying()) {
        S().pending = std::string(name);
    } else {
        LoadNow(std::string(name));
    }
}

Scene& SceneManager::ActiveScene() {
    auto& s = S();
    if (!s.active) s.active = std::make_unique<Scene>("Untitled");
    return *s.active;
}

std::string SceneManager::PendingScene() { return S().pending; }

Event<Scene&>& SceneManager::SceneLoaded() { return S().loaded; }

void SceneManager::ProcessPendingLoad() {
    auto& s = S();
    if (s.pending.empty()) return;
    auto name = std::move(s.pending);
    s.pending.clear();
    LoadNow(name);
}

void SceneManager::Reset() {
    auto& s = S();
    if (s.active) s.active->DestroyAll();
    Object::ProcessDeferredDestroys();
    s.active = std::make_unique<Scene>("Untitled");
    s.builders.clear();
    s.pending.clear();
    s.loaded.Clear();
}

}  // namespace engine
