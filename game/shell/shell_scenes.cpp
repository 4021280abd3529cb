/*
 * Keeps one set of options and one session for the whole program, and registers scene builders
 * that read those options when they run.
 */
#include "game/shell/shell_scenes.hpp"

#include "engine/core/scene_manager.hpp"
#include "game/shell/shell_sprites.hpp"

namespace game {
namespace {
ShellSceneOptions& StoredOptions() {
    static ShellSceneOptions options;
    return options;
}
}  // namespace

void ShellScenes::Register(ShellSceneOptions options) {
    // Stored first because the builders capture nothing and read this copy, so a later Register
    // changes what they build.
    StoredOptions() = std::move(options);
    ShellSprites::Register();
    engine::SceneManager::RegisterScene("menu", [](engine::Scene&) { BuildMenuScene(StoredOptions()); });
    engine::SceneManager::RegisterScene("game", [](engine::Scene&) { BuildGameScene(StoredOptions()); });
}

ShellSession& ShellScenes::Session() {
    static ShellSession session;
    return session;
}

const ShellSceneOptions& ShellScenes::Options() { return StoredOptions(); }

}  // namespace game
