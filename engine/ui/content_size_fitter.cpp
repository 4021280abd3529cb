/*
 * Resizes its own rectangle, one axis at a time, to the minimum or preferred size that
 * LayoutUtility reports.
 */
#include "engine/ui/content_size_fitter.hpp"

#include "engine/ui/layout_utility.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/ui_component_cast.hpp"

namespace engine {

void ContentSizeFitter::Fit(int axis) {
    if (fit_[axis] == FitMode::Unconstrained) return;
    RectTransform* rect = detail::FindComponent<RectTransform>(GameObject());
    if (!rect) return;
    float size = fit_[axis] == FitMode::MinSize ? LayoutUtility::GetMinSize(*rect, axis)
                                                : LayoutUtility::GetPreferredSize(*rect, axis);
    // The cast relies on Axis numbering its values as fit_ is indexed: 0 horizontal, 1 vertical.
    rect->SetSizeWithCurrentAnchors(static_cast<Axis>(axis), size);
}

}  // namespace engine
