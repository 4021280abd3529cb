#pragma once
// Grows and shrinks a text input with its text: the input's height is the preferred height of
// its text plus the padding it had around the text when created. An empty input keeps the
// height of one line.

#include "engine/core/component.hpp"
#include "engine/ui/input_field.hpp"
#include "engine/ui/rect_transform.hpp"

namespace vellacor {

class InputFieldResizer : public engine::Component {
public:
    // The preferred height of the input's text, or of the one-letter text "A" when it is empty.
    float GetPreferredTextHeight() const;
    // Sets the input's height to GetPreferredTextHeight() + padding (keeping its anchors), resets
    // the text's offsets and moves the caret along with the text.
    void AdjustHeight();

    float Padding() const { return _padding; }

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void ScheduleAdjustment();

    engine::Ref<engine::InputField> _inputField;
    engine::Ref<engine::RectTransform> _rectTransform;
    float _padding = 0;
    engine::EventHandle _subscription = 0;
};

}  // namespace vellacor
