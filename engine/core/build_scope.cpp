/*
 * Keeps a nesting count; when the outermost scope closes, the destructor runs Reconcile() on each
 * live root.
 */
#include "engine/core/build_scope.hpp"

#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"

namespace engine {
namespace {
int depth = 0;
}

BuildScope::BuildScope() { ++depth; }

BuildScope::~BuildScope() {
    // Decremented first, so IsOpen() is already false while Reconcile() awakens waiting
    // components.
    if (--depth > 0) return;
    for (Scene* scene : SceneManager::LoadedScenes()) {
        auto roots = scene->RootGameObjects();
        for (auto& root : roots) {
            if (root) root->Reconcile();
        }
    }
}

bool BuildScope::IsOpen() { return depth > 0; }

}  // namespace engine
