/*
 * Keeps the on flag and the checkmark in step; clicks go through SetIsOn and so raise the event.
 */
#include "engine/ui/toggle.hpp"

namespace engine {

void Toggle::SetIsOn(bool on) {
    if (on == isOn_) return;
    isOn_ = on;
    // Updated before the event, so listeners find the checkmark matching the new value.
    ShowCheckmark();
    onValueChanged_.Raise(on);
}

void Toggle::SetIsOnWithoutNotify(bool on) {
    isOn_ = on;
    ShowCheckmark();
}

void Toggle::SetCheckmark(Ref<Graphic> graphic) {
    checkmark_ = std::move(graphic);
    ShowCheckmark();
}

void Toggle::ShowCheckmark() {
    if (Graphic* checkmark = checkmark_.Get()) checkmark->SetEnabled(isOn_);
}

void Toggle::OnPointerClick(const PointerEventData& data) {
    if (data.button != PointerButton::Left || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

}  // namespace engine
