/*
 * Reduces the pointer, selection and interactable flags to one state and gives the target graphic
 * its tint. Pointer handlers retint at once; selection, overrides and new colours show at the next
 * LateUpdate, which also picks up changes in the groups above.
 */
#include "engine/ui/selectable.hpp"

#include "engine/ui/canvas_group.hpp"

namespace engine {

void Selectable::SetInteractable(bool interactable) {
    interactable_ = interactable;
    // Drops a press in progress, so enabling the control again doesn't show it as still held.
    if (!interactable) pressed_ = false;
    ApplyStateTint();
}

bool Selectable::IsInteractable() const {
    return interactable_ && CanvasGroup::AllowsInteraction(GameObject());
}

SelectionState Selectable::CurrentSelectionState() const {
    // The order is the precedence: an override beats everything, and a control that is both
    // pressed and hovered shows Pressed.
    if (override_) return *override_;
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pressed_) return SelectionState::Pressed;
    if (hovered_) return SelectionState::Highlighted;
    if (selected_) return SelectionState::Selected;
    return SelectionState::Normal;
}

void Selectable::ApplyStateTint() {
    Graphic* graphic = targetGraphic_.Get();
    if (!graphic) return;
    switch (CurrentSelectionState()) {
        case SelectionState::Normal: graphic->SetTint(colors_.normal); break;
        case SelectionState::Highlighted: graphic->SetTint(colors_.highlighted); break;
        case SelectionState::Pressed: graphic->SetTint(colors_.pressed); break;
        case SelectionState::Selected: graphic->SetTint(colors_.selected); break;
        case SelectionState::Disabled: graphic->SetTint(colors_.disabled); break;
    }
}

void Selectable::OnPointerEnter(const PointerEventData&) {
    hovered_ = true;
    ApplyStateTint();
}

void Selectable::OnPointerExit(const PointerEventData&) {
    hovered_ = false;
    ApplyStateTint();
}

void Selectable::OnPointerDown(const PointerEventData& data) {
    if (data.button != PointerButton::Left || !IsInteractable()) return;
    pressed_ = true;
    ApplyStateTint();
}

void Selectable::OnPointerUp(const PointerEventData& data) {
    // Interactability isn't checked here, unlike in OnPointerDown; otherwise a control blocked
    // during a press would stay pressed.
    if (data.button != PointerButton::Left) return;
    pressed_ = false;
    ApplyStateTint();
}

void Selectable::OnDisable() {
    hovered_ = pressed_ = selected_ = false;
    ApplyStateTint();
}

}  // namespace engine
