/*
 * Turns an object's children into a list of rectangles and offers derived groups the arithmetic to
 * place them along one axis at a time, 0 for horizontal and 1 for vertical. The collected list
 * holds raw pointers, so it is only as fresh as the last collection.
 */
#include "engine/ui/layout_group.hpp"

#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "engine/ui/layout_utility.hpp"
#include "engine/ui/ui_component_cast.hpp"

namespace engine {

RectTransform& LayoutGroup::Rect() const { return *detail::FindComponent<RectTransform>(GameObject()); }

void LayoutGroup::CollectChildren() {
    children_.clear();
    for (const auto& child : GameObject().Children()) {
        engine::GameObject* object = child.Get();
        if (!object || !object->ActiveInHierarchy()) continue;
        RectTransform* rect = detail::FindComponent<RectTransform>(*object);
        if (!rect || LayoutUtility::IgnoresLayout(*rect)) continue;
        children_.push_back(rect);
    }
}

void LayoutGroup::SetTotals(int axis, float min, float preferred, float flexible) {
    totalMin_[axis] = min;
    totalPreferred_[axis] = preferred;
    totalFlexible_[axis] = flexible;
}

// Reads the enum value as row * 3 + column: value 5 gives column 2, so 1.0 horizontally, and row
// 1, so 0.5 vertically. Reordering the enum would break this.
float LayoutGroup::AlignmentOnAxis(int axis) const {
    int a = static_cast<int>(childAlignment_);
    return axis == 0 ? float(a % 3) * 0.5f : float(a / 3) * 0.5f;
}

float LayoutGroup::StartOffset(int axis, float requiredSpace) const {
    float required = requiredSpace + (axis == 0 ? padding_.Horizontal() : padding_.Vertical());
    float available = Rect().CanvasRect().Size()[axis];
    // With 200 available, padding of 10 on both sides and 100 of content, the surplus is 80 and
    // centring starts at 10 + 40 = 50. Content that is too long makes the surplus negative, which
    // moves a centred or far-aligned start back past the padding.
    float surplus = available - required;
    return (axis == 0 ? padding_.left : padding_.top) + surplus * AlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float position, float size) {
    glm::vec2 anchorMin = child.AnchorMin(), anchorMax = child.AnchorMax();
    // Pinning both anchors to the left or top edge makes the span between them zero, so the size
    // delta set below is the whole size.
    anchorMin[axis] = anchorMax[axis] = axis == 0 ? 0.0f : 1.0f;
    child.SetAnchors(anchorMin, anchorMax);
    glm::vec2 sizeDelta = child.SizeDelta();
    sizeDelta[axis] = size;
    child.SetSizeDelta(sizeDelta);
    glm::vec2 anchored = child.AnchoredPosition();
    // Positions count down from the top while y points up: position 10, size 40 and pivot 0.5 give
    // -10 - 20 = -30.
    anchored[axis] = axis == 0 ? position + size * child.Pivot().x : -position - size * (1 - child.Pivot().y);
    child.SetAnchoredPosition(anchored);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float position) {
    // The size must be read before the anchors change, since a stretched child takes part of it
    // from them.
    float size = child.CanvasRect().Size()[axis];
    SetChildAlongAxis(child, axis, position, size);
}

}  // namespace engine
