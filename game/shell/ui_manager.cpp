/*
 * Holds one visibility flag and redraws from it: each change sets the flag, then calls Apply.
 */
#include "game/shell/ui_manager.hpp"

#include "engine/core/transform.hpp"

namespace game {

void UIManager::Start() {
    isPanelVisible = false;
    Apply();
    if (triangleButton) triangleButton->OnClick().Subscribe([this] { TogglePanel(); });
}

void UIManager::TogglePanel() {
    isPanelVisible = !isPanelVisible;
    Apply();
}

// Derives everything from the flag, so repeated calls are harmless. The panel and the button's
// transform may each be unset.
void UIManager::Apply() {
    if (rightPanel) rightPanel->SetActive(isPanelVisible);
    if (!triangleButtonTransform) return;
    triangleButtonTransform->SetAnchoredPosition(isPanelVisible ? openPosition : closedPosition);
    triangleButtonTransform->Transform().SetLocalEulerAngles({0, 0, isPanelVisible ? 180.0f : 0.0f});
}

}  // namespace game
