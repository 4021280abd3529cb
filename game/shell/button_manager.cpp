/*
 * Start wires each button that is set to its action, so a scene may leave either one out.
 */
#include "game/shell/button_manager.hpp"

#include "engine/core/application.hpp"
#include "engine/core/scene_manager.hpp"

namespace game {

void ButtonManager::Start() {
    if (sceneChangeButton) sceneChangeButton->OnClick().Subscribe([this] { ChangeScene(); });
    if (linkedinButton) linkedinButton->OnClick().Subscribe([this] { OpenLinkedIn(); });
}

void ButtonManager::ChangeScene() { engine::SceneManager::LoadScene("game"); }

// Read at the click, so a change after Start still counts.
void ButtonManager::OpenLinkedIn() { engine::Application::OpenURL(profileUrl); }

}  // namespace game
