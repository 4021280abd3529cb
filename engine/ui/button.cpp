/*
 * Raises onClick_ for a left click while the button is interactable.
 */
#include "engine/ui/button.hpp"

namespace engine {

void Button::OnPointerClick(const PointerEventData& data) {
    if (data.button != PointerButton::Left || !IsInteractable()) return;
    onClick_.Raise();
}

}  // namespace engine
