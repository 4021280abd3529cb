/*
 * Scales the current canvas width by the ratio: 160 wide at 0.5 prefers 80.
 */
#include "sdk/ui/aspect_layout_element.hpp"

#include "engine/ui/rect_transform.hpp"

namespace vellacor {

float AspectLayoutElement::PreferredHeight() const {
    auto rect = GetComponent<engine::RectTransform>();
    return rect ? rect->CanvasRect().width * _heightToWidth : 0;
}

}  // namespace vellacor
