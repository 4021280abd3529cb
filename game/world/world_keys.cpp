#include "game/world/world_keys.hpp"

#include "engine/input/input.hpp"

namespace game {

bool WorldKeys::Press(const engine::Ref<engine::Button>& button) {
    if (!button || !button->IsActiveAndEnabled() || !button->IsInteractable()) return false;
    button->OnClick().Raise();
    return true;
}

void WorldKeys::Update() {
    using engine::Input;
    using engine::KeyCode;
    if (Input::KeysTyping()) return;
    if (Input::GetKeyDown(KeyCode::F) && !Press(driveButton)) Press(exitCarButton);
    if (Input::GetKeyDown(KeyCode::L) && !Press(lightOnButton)) Press(lightOffButton);
    if (Input::GetKeyDown(KeyCode::Q)) Press(leftSignalButton);
    if (Input::GetKeyDown(KeyCode::E)) Press(rightSignalButton);
    // The horn's buttons sit in a panel that opens on demand; the key sounds it whenever driving.
    if (Input::GetKeyDown(KeyCode::G) && drivingPanel && drivingPanel->ActiveInHierarchy() && hornButton)
        hornButton->OnClick().Raise();
}

}  // namespace game
