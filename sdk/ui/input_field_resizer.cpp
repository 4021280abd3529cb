/*
 * Refits a text input's height one frame after its text changes or the component is enabled. Awake
 * measures the padding once, and both triggers go through ScheduleAdjustment to AdjustHeight,
 * which relies on that padding.
 */
#include "sdk/ui/input_field_resizer.hpp"

#include "engine/core/game_object.hpp"

namespace vellacor {

void InputFieldResizer::Awake() {
    _inputField = GetComponent<engine::InputField>();
    _rectTransform = GetComponent<engine::RectTransform>();
    // Has to be measured before the first resize: an input 60 high around 20 of text gives 40, so
    // 50 of text later makes it 90.
    if (_rectTransform) _padding = _rectTransform->CanvasRect().height - GetPreferredTextHeight();
}

float InputFieldResizer::GetPreferredTextHeight() const {
    if (!_inputField || !_inputField->TextComponent()) return 0;
    const engine::Label& text = *_inputField->TextComponent();
    float height = text.PreferredHeight();
    if (height == 0) height = text.GetPreferredValues("A", text.Rect().CanvasRect().width).y;
    return height;
}

void InputFieldResizer::OnEnable() {
    if (_inputField) {
        _subscription = _inputField->OnValueChanged().Subscribe([this](const std::string&) {
            if (GameObject().ActiveInHierarchy()) ScheduleAdjustment();
        });
    }
    ScheduleAdjustment();
}

void InputFieldResizer::OnDisable() {
    if (_inputField && _subscription) _inputField->OnValueChanged().Unsubscribe(_subscription);
    _subscription = 0;
}

void InputFieldResizer::ScheduleAdjustment() {
    StartRoutine([this]() -> engine::Routine {
        co_await engine::NextFrame{};
        AdjustHeight();
    });
}

void InputFieldResizer::AdjustHeight() {
    if (!_rectTransform || !_inputField || !_inputField->TextComponent()) return;
    float target = GetPreferredTextHeight() + _padding;
    // Several edits in one frame schedule several adjustments; the later ones normally find the
    // height already right and stop here.
    if (_rectTransform->CanvasRect().height == target) return;
    engine::RectTransform& text = _inputField->TextComponent()->Rect();
    // Remembered before the resize, because the caret is shifted by however far the text moves.
    glm::vec2 before = text.AnchoredPosition();
    _rectTransform->SetSizeWithCurrentAnchors(engine::Axis::Vertical, target);
    text.SetOffsetMin({0, 0});
    text.SetOffsetMax({0, 0});
    if (engine::RectTransform* caret = _inputField->Caret())
        caret->SetAnchoredPosition(caret->AnchoredPosition() + (text.AnchoredPosition() - before));
}

}  // namespace vellacor
