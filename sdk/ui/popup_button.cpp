/*
 * A left click flips the popup's own active flag, whatever the state of its parents; an unset
 * Popup is ignored.
 */
#include "sdk/ui/popup_button.hpp"

namespace vellacor {

void PopupButton::TogglePopup() {
    if (Popup) Popup->SetActive(!Popup->ActiveSelf());
}

void PopupButton::OnPointerClick(const engine::PointerEventData& data) {
    if (data.button == engine::PointerButton::Left) TogglePopup();
}

}  // namespace vellacor
