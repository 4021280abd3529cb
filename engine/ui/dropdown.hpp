#pragma once
// A drop-down list of text options. A click opens the list over the canvas (with a transparent
// backdrop that closes it on a press outside); picking an option sets the value and closes it.
// SetValue clamps to the options and raises OnValueChanged when the value changes;
// SetValueWithoutNotify never raises. The caption label shows the chosen option.

#include <string>
#include <vector>

#include "engine/async/event.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/selectable.hpp"

namespace engine {

class Dropdown : public Selectable, public IPointerClickHandler {
public:
    const std::vector<std::string>& Options() const { return options_; }
    void AddOptions(const std::vector<std::string>& options);
    void ClearOptions();
    int Value() const { return value_; }
    void SetValue(int value);
    void SetValueWithoutNotify(int value);
    Event<int>& OnValueChanged() { return onValueChanged_; }

    const Ref<Label>& CaptionText() const { return caption_; }
    void SetCaptionText(Ref<Label> label);
    // Writes the chosen option into the caption.
    void RefreshShownValue();

    void Show();
    void Hide();
    bool IsExpanded() const { return static_cast<bool>(list_); }
    // The open list's object ("Dropdown List"), or none.
    const Ref<engine::GameObject>& List() const { return list_; }

    void OnPointerClick(const PointerEventData& data) override;

protected:
    void OnDisable() override;

private:
    int Clamp(int value) const;

    std::vector<std::string> options_;
    int value_ = 0;
    Ref<Label> caption_;
    Ref<engine::GameObject> list_;
    Ref<engine::GameObject> blocker_;
    Event<int> onValueChanged_;
};

}  // namespace engine
