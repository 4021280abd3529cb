/*
 * Start subscribes the click, so the button must be set before Start runs.
 */
#include "game/shell/home_button.hpp"

#include "engine/core/scene_manager.hpp"

namespace game {

void HomeButton::Start() {
    if (mainMenuButton) mainMenuButton->OnClick().Subscribe([this] { ChangeScene(); });
}

void HomeButton::ChangeScene() { engine::SceneManager::LoadScene("menu"); }

}  // namespace game
