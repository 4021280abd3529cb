#pragma once
// A two-state switch that shows one set of objects while on and another while off. With
// CanOnlyTurnOn a click only ever turns it on, so a group of them behaves as radio buttons.

#include <vector>

#include "engine/async/event.hpp"
#include "engine/ui/selectable.hpp"

namespace vellacor {

class MultiToggle : public engine::Selectable, public engine::IPointerClickHandler {
public:
    std::vector<engine::Ref<engine::GameObject>> OnObjects;
    std::vector<engine::Ref<engine::GameObject>> OffObjects;
    // The new value, after every change.
    engine::Event<bool> OnValueChanged;
    // After OnValueChanged, when the toggle turned on.
    engine::Event<> OnTurnedOn;

    bool IsOn() const { return _isOn; }
    // Does nothing when `on` is the current value; otherwise stores it, shows and hides the
    // objects and raises the events.
    void SetIsOn(bool on);
    bool CanOnlyTurnOn() const { return _canOnlyTurnOn; }
    void SetCanOnlyTurnOn(bool value) { _canOnlyTurnOn = value; }
    // Flips the value, CanOnlyTurnOn or not.
    void Toggle() { SetIsOn(!_isOn); }
    // Every object of OnObjects shown exactly when on, of OffObjects exactly when off.
    void UpdateVisualState();

    void OnPointerClick(const engine::PointerEventData& data) override;

protected:
    void Awake() override { UpdateVisualState(); }

private:
    bool _isOn = false;
    bool _canOnlyTurnOn = false;
};

}  // namespace vellacor
