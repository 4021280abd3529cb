/*
 * Derives a UI object's rectangle by walking up to a canvas and placing each rectangle inside its
 * parent's on the way back down. Only anchors, pivot, anchored position and size delta are stored;
 * the setters here translate other descriptions of the placement into those values. Because
 * nothing is cached, a change to a parent shows in the next query, and each query costs a walk up
 * the tree.
 */
#include "engine/ui/rect_transform.hpp"

#include "engine/core/transform.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/ui_component_cast.hpp"

namespace engine {

void RectTransform::SetOffsetMin(glm::vec2 value) {
    // Moves the lower-left corner and keeps the opposite one. With pivot 0.5, position 0 and size
    // delta 100, a new offset of -30 instead of -50 gives size delta 80 and position 10, so the
    // upper offset stays 50.
    glm::vec2 offset = value - OffsetMin();
    sizeDelta_ -= offset;
    anchoredPosition_ += offset * (glm::vec2(1) - pivot_);
}

void RectTransform::SetOffsetMax(glm::vec2 value) {
    glm::vec2 offset = value - OffsetMax();
    sizeDelta_ += offset;
    anchoredPosition_ += offset * pivot_;
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    int i = static_cast<int>(axis);
    float parentSize = 0;
    if (RectTransform* parent = ParentRect()) parentSize = parent->CanvasRect().Size()[i];
    if (detail::FindComponent<Canvas>(GameObject())) return;  // a canvas root is sized by its screen
    // The anchor span already supplies part of the size: a parent of 400 with anchors 0 and 1
    // needs a delta of -100 to reach 300.
    sizeDelta_[i] = size - parentSize * (anchorMax_[i] - anchorMin_[i]);
}

void RectTransform::Stretch() {
    anchorMin_ = glm::vec2(0);
    anchorMax_ = glm::vec2(1);
    anchoredPosition_ = glm::vec2(0);
    sizeDelta_ = glm::vec2(0);
}

Rect RectTransform::Place(const Rect& parent, glm::vec2 anchorMin, glm::vec2 anchorMax,
                          glm::vec2 pivot, glm::vec2 anchoredPosition, glm::vec2 sizeDelta) {
    glm::vec2 lo = parent.Min() + anchorMin * parent.Size();
    glm::vec2 hi = parent.Min() + anchorMax * parent.Size();
    glm::vec2 size = (hi - lo) + sizeDelta;
    // The pivot fraction applies twice: to the anchor span, for the point the position is measured
    // from, and to the own size, for the corner below.
    glm::vec2 pivotPoint = lo + (hi - lo) * pivot + anchoredPosition;
    glm::vec2 min = pivotPoint - size * pivot;
    return {min.x, min.y, size.x, size.y};
}

Rect RectTransform::PlaceIn(const Rect& parent) const {
    return Place(parent, anchorMin_, anchorMax_, pivot_, anchoredPosition_, sizeDelta_);
}

Rect RectTransform::LocalRect() const {
    glm::vec2 size = CanvasRect().Size();
    return {-pivot_.x * size.x, -pivot_.y * size.y, size.x, size.y};
}

RectTransform* RectTransform::ParentRect() const {
    engine::Transform* parent = Transform().Parent();
    if (!parent) return nullptr;
    // Only the direct parent counts; a parent object without a RectTransform ends the chain.
    return detail::FindComponent<RectTransform>(parent->GameObject());
}

Rect RectTransform::CanvasRect() const {
    // A canvas supplies its own rectangle, which ends the recursion and leaves the stored
    // placement values unused.
    if (Canvas* canvas = detail::FindComponent<Canvas>(GameObject())) return canvas->CanvasRect();
    RectTransform* parent = ParentRect();
    // Without a parent rectangle the anchors act on an empty one at the origin, so only the
    // position, pivot and size delta matter.
    return PlaceIn(parent ? parent->CanvasRect() : Rect{});
}

Canvas* RectTransform::RootCanvas() const {
    // The nearest canvas wins, starting with the object's own.
    for (const engine::Transform* t = &Transform(); t; t = t->Parent())
        if (Canvas* canvas = detail::FindComponent<Canvas>(t->GameObject())) return canvas;
    return nullptr;
}

float RectTransform::ScaleFactor() const {
    Canvas* canvas = RootCanvas();
    return canvas ? canvas->ScaleFactor() : 1.0f;
}

Rect RectTransform::ScreenRect() const { return CanvasRect().Scaled(ScaleFactor()); }

glm::vec2 RectTransform::LocalPosition() const {
    Rect own = CanvasRect();
    glm::vec2 pivotPoint = own.Min() + own.Size() * pivot_;
    RectTransform* parent = ParentRect();
    if (!parent) return pivotPoint;
    Rect outer = parent->CanvasRect();
    return pivotPoint - (outer.Min() + outer.Size() * parent->pivot_);
}

void RectTransform::SetLocalPosition(glm::vec2 position) {
    // A shift of the anchored position moves the pivot point one to one, so adding the difference
    // is enough and the anchors stay as they are.
    anchoredPosition_ += position - LocalPosition();
}

}  // namespace engine
