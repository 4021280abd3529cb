#pragma once
// A horizontal slider over [MinValue, MaxValue]. Pressing or dragging inside its slide area sets
// the value from the pointer; SetValue clamps and raises OnValueChanged when the value changes,
// SetValueWithoutNotify never raises. The fill rectangle grows from the left to the value and the
// handle sits at it. Changing the range clamps the value without raising.

#include "engine/async/event.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/selectable.hpp"

namespace engine {

class Slider : public Selectable, public IDragHandler, public IBeginDragHandler {
public:
    float Value() const { return value_; }
    void SetValue(float value);
    void SetValueWithoutNotify(float value);
    float MinValue() const { return min_; }
    float MaxValue() const { return max_; }
    void SetMinValue(float value);
    void SetMaxValue(float value);
    bool WholeNumbers() const { return wholeNumbers_; }
    void SetWholeNumbers(bool whole);
    // Value mapped to 0..1 over the range.
    float NormalizedValue() const;
    void SetNormalizedValue(float normalized);
    Event<float>& OnValueChanged() { return onValueChanged_; }

    void SetFillRect(Ref<RectTransform> fill) { fill_ = std::move(fill); UpdateVisuals(); }
    void SetHandleRect(Ref<RectTransform> handle) { handle_ = std::move(handle); UpdateVisuals(); }
    const Ref<RectTransform>& FillRect() const { return fill_; }
    const Ref<RectTransform>& HandleRect() const { return handle_; }

    void OnPointerDown(const PointerEventData& data) override;
    void OnBeginDrag(const PointerEventData& data) override;
    void OnDrag(const PointerEventData& data) override;

private:
    float Clamp(float value) const;
    void Set(float value, bool notify);
    void SetFromPointer(glm::vec2 screenPoint);
    void UpdateVisuals();

    float min_ = 0, max_ = 1, value_ = 0;
    bool wholeNumbers_ = false;
    Ref<RectTransform> fill_, handle_;
    Event<float> onValueChanged_;
};

}  // namespace engine
