#pragma once
// A scroll view: moves its content rectangle inside a viewport by dragging and by the wheel, and
// keeps the content inside the viewport (no elasticity, no inertia). The normalised position is
// 0..1 per axis: vertical 1 shows the top of the content and 0 its bottom; content no taller than
// the viewport reads 0. OnValueChanged carries the normalised position whenever it changes:
// by dragging, the wheel, a setter or a change of the content's size.

#include <optional>

#include "engine/async/event.hpp"
#include "engine/core/component.hpp"
#include "engine/ui/event_handlers.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

class ScrollRect : public Component,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    const Ref<RectTransform>& Content() const { return content_; }
    void SetContent(Ref<RectTransform> content) { content_ = std::move(content); }
    // The viewport; the own rectangle when none is set.
    RectTransform* Viewport() const;
    void SetViewport(Ref<RectTransform> viewport) { viewport_ = std::move(viewport); }
    bool Horizontal() const { return horizontal_; }
    void SetHorizontal(bool value) { horizontal_ = value; }
    bool Vertical() const { return vertical_; }
    void SetVertical(bool value) { vertical_ = value; }
    // Canvas units moved per wheel notch.
    float ScrollSensitivity() const { return sensitivity_; }
    void SetScrollSensitivity(float value) { sensitivity_ = value; }

    glm::vec2 NormalizedPosition() const;
    void SetNormalizedPosition(glm::vec2 position);
    float VerticalNormalizedPosition() const { return NormalizedPosition().y; }
    void SetVerticalNormalizedPosition(float value);
    float HorizontalNormalizedPosition() const { return NormalizedPosition().x; }
    void SetHorizontalNormalizedPosition(float value);
    Event<glm::vec2>& OnValueChanged() { return onValueChanged_; }

    bool IsDragging() const { return dragging_; }

    void OnBeginDrag(const PointerEventData& data) override;
    void OnDrag(const PointerEventData& data) override;
    void OnEndDrag(const PointerEventData& data) override;
    void OnScroll(const PointerEventData& data) override;

protected:
    void LateUpdate() override;
    void OnDisable() override { dragging_ = false; }

private:
    float NormalizedOnAxis(int axis) const;
    void SetNormalizedOnAxis(float value, int axis);
    // Moves the content to `anchored`, then back inside the viewport.
    void MoveContent(glm::vec2 anchored);
    void Clamp();
    void RaiseIfChanged();
    // Remembers the position before the first change, so that the change itself is reported.
    void Prime();
    float Scale() const;

    Ref<RectTransform> content_;
    Ref<RectTransform> viewport_;
    bool horizontal_ = false;
    bool vertical_ = true;
    float sensitivity_ = 40;
    bool dragging_ = false;
    glm::vec2 dragStartContent_{0};
    glm::vec2 dragStartPointer_{0};
    std::optional<glm::vec2> reported_;
    Event<glm::vec2> onValueChanged_;
};

}  // namespace engine
