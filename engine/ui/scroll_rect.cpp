/*
 * Turns drags, wheel steps and normalised setters into changes of the content's anchored position,
 * measured against the viewport in canvas space. Moves and setters share one sequence: Prime
 * stores the old position, the content is shifted, Clamp pulls it back, and RaiseIfChanged
 * compares the outcome with the last reported position. LateUpdate repeats the last two steps,
 * which catches size or layout changes made elsewhere.
 */
#include "engine/ui/scroll_rect.hpp"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

struct Bounds {
    glm::vec2 min, max;
    glm::vec2 Size() const { return max - min; }
};

// The content's bounds, grown around its pivot to at least the viewport's size (so content
// smaller than the viewport stays where its pivot puts it).
Bounds ContentBounds(const RectTransform& content, const Rect& view) {
    Rect c = content.CanvasRect();
    Bounds b{c.Min(), c.Max()};
    // Positive where the content is smaller than the viewport. With a height of 60 in a view of
    // 100 and pivot y 1, the excess of 40 all goes below, so the content stays at the top.
    glm::vec2 excess = view.Size() - c.Size();
    for (int axis = 0; axis < 2; ++axis) {
        if (excess[axis] > 0) {
            b.min[axis] -= excess[axis] * content.Pivot()[axis];
            b.max[axis] += excess[axis] * (1 - content.Pivot()[axis]);
        }
    }
    return b;
}

}  // namespace

RectTransform* ScrollRect::Viewport() const {
    if (viewport_) return viewport_.Get();
    return GetComponent<RectTransform>().Get();
}

float ScrollRect::Scale() const {
    RectTransform* view = Viewport();
    return view ? view->ScaleFactor() : 1.0f;
}

float ScrollRect::NormalizedOnAxis(int axis) const {
    RectTransform* view = Viewport();
    if (!content_ || !view) return 0;
    Rect v = view->CanvasRect();
    Bounds c = ContentBounds(*content_, v);
    float hidden = c.Size()[axis] - v.Size()[axis];
    // Handled apart because the division below would be by about zero. The 1 can only appear while
    // the content lies outside its clamped place.
    if (hidden <= 0.001f) return v.Min()[axis] > c.min[axis] + 0.001f ? 1.0f : 0.0f;
    // For a view of 0..100 and content of -50..150, 100 units are hidden and 50 of them lie below,
    // giving 0.5.
    return std::clamp((v.Min()[axis] - c.min[axis]) / hidden, 0.0f, 1.0f);
}

glm::vec2 ScrollRect::NormalizedPosition() const { return {NormalizedOnAxis(0), NormalizedOnAxis(1)}; }

void ScrollRect::SetNormalizedOnAxis(float value, int axis) {
    RectTransform* view = Viewport();
    // A NaN would pass through the clamp and end up in the content's position.
    if (!content_ || !view || !std::isfinite(value)) return;
    value = std::clamp(value, 0.0f, 1.0f);
    Prime();
    Rect v = view->CanvasRect();
    Bounds c = ContentBounds(*content_, v);
    float hidden = c.Size()[axis] - v.Size()[axis];
    // The inverse of NormalizedOnAxis: with 100 units hidden and the view starting at 0, a value
    // of 1 puts the content's lower edge at -100, so the upper edges meet.
    float wantedMin = v.Min()[axis] - value * hidden;
    glm::vec2 anchored = content_->AnchoredPosition();
    anchored[axis] += wantedMin - c.min[axis];
    content_->SetAnchoredPosition(anchored);
    Clamp();
    RaiseIfChanged();
}

// The axes are set one after the other, so a change of both can raise two events, the first still
// carrying the old y.
void ScrollRect::SetNormalizedPosition(glm::vec2 position) {
    SetNormalizedOnAxis(position.x, 0);
    SetNormalizedOnAxis(position.y, 1);
}
void ScrollRect::SetVerticalNormalizedPosition(float value) { SetNormalizedOnAxis(value, 1); }
void ScrollRect::SetHorizontalNormalizedPosition(float value) { SetNormalizedOnAxis(value, 0); }

void ScrollRect::Clamp() {
    RectTransform* view = Viewport();
    if (!content_ || !view) return;
    Rect v = view->CanvasRect();
    Bounds c = ContentBounds(*content_, v);
    glm::vec2 offset{0};
    // The bounds are at least as large as the view, so a gap can open on one side of an axis at a
    // time. Content at -130..70 in a view of 0..100 leaves 30 free at the top and is moved up by
    // 30.
    for (int axis = 0; axis < 2; ++axis) {
        float maxOffset = v.Max()[axis] - c.max[axis];
        float minOffset = v.Min()[axis] - c.min[axis];
        if (maxOffset > 0.001f) offset[axis] = maxOffset;
        else if (minOffset < -0.001f) offset[axis] = minOffset;
    }
    if (offset != glm::vec2(0)) content_->SetAnchoredPosition(content_->AnchoredPosition() + offset);
}

void ScrollRect::MoveContent(glm::vec2 anchored) {
    if (!content_) return;
    Prime();
    glm::vec2 current = content_->AnchoredPosition();
    // A locked axis keeps its present coordinate, whatever the drag or wheel asked for.
    if (!horizontal_) anchored.x = current.x;
    if (!vertical_) anchored.y = current.y;
    content_->SetAnchoredPosition(anchored);
    Clamp();
    RaiseIfChanged();
}

void ScrollRect::Prime() {
    if (!reported_) reported_ = NormalizedPosition();
}

void ScrollRect::RaiseIfChanged() {
    glm::vec2 now = NormalizedPosition();
    // Differences below 1e-5 count as rounding noise. When nothing has been reported yet, the
    // position is only stored, so the first LateUpdate raises no event.
    if (reported_ && glm::all(glm::lessThan(glm::abs(now - *reported_), glm::vec2(1e-5f)))) return;
    bool first = !reported_;
    reported_ = now;
    if (!first) onValueChanged_.Raise(now);
}

void ScrollRect::OnBeginDrag(const PointerEventData& data) {
    if (!content_ || !IsActiveAndEnabled()) return;
    dragging_ = true;
    dragStartContent_ = content_->AnchoredPosition();
    dragStartPointer_ = data.position;
}

void ScrollRect::OnDrag(const PointerEventData& data) {
    if (!dragging_ || !content_) return;
    // Measured from the start of the drag, so rounding and clamping don't add up over many events.
    // The scale converts screen distance to canvas units: 100 pixels at scale 2 move the content
    // by 50.
    MoveContent(dragStartContent_ + (data.position - dragStartPointer_) / Scale());
}

void ScrollRect::OnEndDrag(const PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(const PointerEventData& data) {
    if (!content_) return;
    glm::vec2 delta = data.scrollDelta;
    // Scrolling towards the top moves the content down; a single-axis view takes the larger axis.
    if (vertical_ && !horizontal_) {
        if (std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    } else if (horizontal_ && !vertical_) {
        if (std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    glm::vec2 position = content_->AnchoredPosition();
    position.x += delta.x * sensitivity_;
    position.y -= delta.y * sensitivity_;
    MoveContent(position);
}

void ScrollRect::LateUpdate() {
    Clamp();
    RaiseIfChanged();
}

}  // namespace engine
