/*
 * A missing, disabled or non-interactable button falls through to hiding the object, so a cancel
 * still closes the popup.
 */
#include "engine/ui/close_on_back.hpp"

#include "engine/core/game_object.hpp"

namespace engine {

void CloseOnBack::OnCancel() {
    if (closeButton && closeButton->IsActiveAndEnabled() && closeButton->Interactable()) {
        closeButton->OnClick().Raise();
    } else {
        GameObject().SetActive(false);
    }
}

}  // namespace engine
