#pragma once
// An on/off switch. A click flips it while interactable; SetIsOn raises OnValueChanged when the
// value changes, SetIsOnWithoutNotify never does (for values that come from the program rather
// than the user). The checkmark graphic is shown exactly while on.

#include "engine/async/event.hpp"
#include "engine/ui/selectable.hpp"

namespace engine {

class Toggle : public Selectable, public IPointerClickHandler {
public:
    bool IsOn() const { return isOn_; }
    void SetIsOn(bool on);
    void SetIsOnWithoutNotify(bool on);
    Event<bool>& OnValueChanged() { return onValueChanged_; }

    const Ref<Graphic>& Checkmark() const { return checkmark_; }
    void SetCheckmark(Ref<Graphic> graphic);

    void OnPointerClick(const PointerEventData& data) override;

protected:
    void Awake() override { ShowCheckmark(); }

private:
    void ShowCheckmark();

    bool isOn_ = false;
    Ref<Graphic> checkmark_;
    Event<bool> onValueChanged_;
};

}  // namespace engine
