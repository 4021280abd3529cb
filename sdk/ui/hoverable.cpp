/*
 * Stores the hover state before raising anything, so handlers that read IsHovered see the new
 * value; the bool event goes first.
 */
#include "sdk/ui/hoverable.hpp"

namespace vellacor {

void Hoverable::OnPointerEnter(const engine::PointerEventData&) {
    _isHovered = true;
    OnHoverChanged.Raise(true);
    OnHover.Raise();
}

void Hoverable::OnPointerExit(const engine::PointerEventData&) {
    _isHovered = false;
    OnHoverChanged.Raise(false);
    OnUnhover.Raise();
}

}  // namespace vellacor
