/*
 * Clicks and calls from code both end in SetIsOn, which updates the objects before raising events,
 * so handlers find the new visibility in place.
 */
#include "sdk/ui/multi_toggle.hpp"

namespace vellacor {

void MultiToggle::SetIsOn(bool on) {
    if (on == _isOn) return;
    _isOn = on;
    UpdateVisualState();
    OnValueChanged.Raise(on);
    if (on) OnTurnedOn.Raise();
}

void MultiToggle::UpdateVisualState() {
    for (const auto& object : OnObjects)
        if (object) object->SetActive(_isOn);
    for (const auto& object : OffObjects)
        if (object) object->SetActive(!_isOn);
}

void MultiToggle::OnPointerClick(const engine::PointerEventData& data) {
    if (data.button != engine::PointerButton::Left || !IsInteractable()) return;
    // With _canOnlyTurnOn, clicking a toggle that is already on changes nothing and raises no
    // event.
    SetIsOn(_canOnlyTurnOn ? true : !_isOn);
}

}  // namespace vellacor
