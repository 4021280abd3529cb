#include "engine/ui/content_size_fitter.hpp"

#include "engine/ui/layout_utility.hpp"
#include "engine/ui/rect_transform.hpp"

namespace engine {

void ContentSizeFitter::Fit(int axis) {
    if (fit_[axis] == FitMode::Unconstrained) return;
    auto rect = GetComponent<RectTransform>();
    if (!rect) return;
    float size = fit_[axis] == FitMode::MinSize ? LayoutUtility::GetMinSize(*rect, axis)
                                                : LayoutUtility::GetPreferredSize(*rect, axis);
    rect->SetSizeWithCurrentAnchors(static_cast<Axis>(axis), size);
}

}  // namespace engine
