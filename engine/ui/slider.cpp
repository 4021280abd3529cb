/*
 * Maps pointer positions and program calls to one value and shows it through the anchors of the
 * fill and handle. Set is the single place where the value is written: it clamps, updates the
 * visuals, then raises if asked. Presses and drags reach it through SetFromPointer,
 * SetNormalizedValue and SetValue, so they notify like a call to SetValue.
 */
#include "engine/ui/slider.hpp"

#include <algorithm>
#include <cmath>

namespace engine {

float Slider::Clamp(float value) const {
    // Sorting the bounds allows a reversed range; std::clamp is undefined when its low bound
    // exceeds the high one.
    float v = std::clamp(value, std::min(min_, max_), std::max(min_, max_));
    return wholeNumbers_ ? std::round(v) : v;
}

void Slider::Set(float value, bool notify) {
    float v = Clamp(value);
    if (v == value_) {
        // Needed even for an unchanged value, since the range may have moved: 5 in 0..10 sits at
        // 0.5, but at 0.25 once the maximum is 20.
        UpdateVisuals();
        return;
    }
    value_ = v;
    UpdateVisuals();
    if (notify) onValueChanged_.Raise(v);
}

void Slider::SetValue(float value) { Set(value, true); }
void Slider::SetValueWithoutNotify(float value) { Set(value, false); }
void Slider::SetMinValue(float value) {
    min_ = value;
    Set(value_, false);
}
void Slider::SetMaxValue(float value) {
    max_ = value;
    Set(value_, false);
}
void Slider::SetWholeNumbers(bool whole) {
    wholeNumbers_ = whole;
    Set(value_, false);
}

float Slider::NormalizedValue() const {
    if (max_ == min_) return 0;
    // Works for reversed ranges too: 7.5 between 10 and 0 gives -2.5 / -10 = 0.25.
    return std::clamp((value_ - min_) / (max_ - min_), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float normalized) { SetValue(min_ + (max_ - min_) * normalized); }

void Slider::SetFromPointer(glm::vec2 screenPoint) {
    // The slide area is the parent of the handle (or the fill); the slider's own rectangle else.
    RectTransform* area = nullptr;
    if (handle_) area = handle_->ParentRect();
    else if (fill_) area = fill_->ParentRect();
    Rect rect = area ? area->ScreenRect() : GetComponent<RectTransform>()->ScreenRect();
    // An area without width has no position to map and would divide by zero.
    if (rect.width <= 0) return;
    SetNormalizedValue(std::clamp((screenPoint.x - rect.x) / rect.width, 0.0f, 1.0f));
}

void Slider::OnPointerDown(const PointerEventData& data) {
    Selectable::OnPointerDown(data);
    if (data.button == PointerButton::Left && IsInteractable()) SetFromPointer(data.position);
}

void Slider::OnBeginDrag(const PointerEventData&) {}

void Slider::OnDrag(const PointerEventData& data) {
    if (data.button == PointerButton::Left && IsInteractable()) SetFromPointer(data.position);
}

void Slider::UpdateVisuals() {
    float t = NormalizedValue();
    if (RectTransform* fill = fill_.Get()) {
        // The value lives in the anchors, so at 0.25 the fill covers the left quarter and follows
        // its parent's resizing.
        fill->SetAnchors({0, 0}, {t, 1});
        fill->SetSizeDelta({0, 0});
        fill->SetAnchoredPosition({0, 0});
    }
    if (RectTransform* handle = handle_.Get()) {
        handle->SetAnchors({t, 0}, {t, 1});
        handle->SetAnchoredPosition({0, 0});
    }
}

}  // namespace engine
