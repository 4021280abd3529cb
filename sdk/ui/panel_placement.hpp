#pragma once
// Small placement helpers for the panels built in code: a rectangle by its anchors and the
// offsets of its corners from them, in canvas units (y up).

#include <glm/glm.hpp>

#include "engine/core/game_object.hpp"
#include "engine/ui/rect_transform.hpp"

namespace vellacor::placement {

// Anchors `min`..`max` of the parent, corners `offsetMin` / `offsetMax` away from them.
inline void Anchor(engine::RectTransform& rect, glm::vec2 min, glm::vec2 max, glm::vec2 offsetMin = {0, 0},
                   glm::vec2 offsetMax = {0, 0}) {
    rect.SetAnchors(min, max);
    rect.SetPivot((min + max) * 0.5f);
    rect.SetOffsetMin(offsetMin);
    rect.SetOffsetMax(offsetMax);
}

// A fixed `size` whose pivot sits on the parent's point `anchor` (both 0..1), moved by `offset`.
inline void Pin(engine::RectTransform& rect, glm::vec2 anchor, glm::vec2 size, glm::vec2 offset = {0, 0}) {
    rect.SetAnchors(anchor, anchor);
    rect.SetPivot(anchor);
    rect.SetSizeDelta(size);
    rect.SetAnchoredPosition(offset);
}

template <class T>
engine::RectTransform& RectOf(const engine::Ref<T>& component) {
    return *component->GameObject().template GetComponent<engine::RectTransform>();
}

}  // namespace vellacor::placement
