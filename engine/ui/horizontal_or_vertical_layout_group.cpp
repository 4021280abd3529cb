/*
 * Measures and places the children of a row or column in two stages for each axis. The calculate
 * calls store minimum, preferred and flexible totals; the set calls read those totals back and
 * give each child a position and, on controlled axes, a size. The horizontal calculation has to
 * run first, because it collects the children that the later steps walk. Both stages take child
 * sizes from Sizes(), so placement agrees with measurement.
 */
#include "engine/ui/horizontal_or_vertical_layout_group.hpp"

#include <algorithm>

#include "engine/ui/layout_utility.hpp"

namespace engine {

HorizontalOrVerticalLayoutGroup::ChildSizes HorizontalOrVerticalLayoutGroup::Sizes(const RectTransform& child,
                                                                                  int axis) const {
    ChildSizes sizes{};
    if (controlSize_[axis]) {
        sizes.min = LayoutUtility::GetMinSize(child, axis);
        sizes.preferred = LayoutUtility::GetPreferredSize(child, axis);
        sizes.flexible = LayoutUtility::GetFlexibleSize(child, axis);
    } else {
        // An uncontrolled child's current size is both minimum and preferred, so lack of space
        // never counts it as smaller.
        sizes.min = sizes.preferred = child.CanvasRect().Size()[axis];
        sizes.flexible = 0;
    }
    if (forceExpand_[axis]) sizes.flexible = std::max(sizes.flexible, 1.0f);
    return sizes;
}

void HorizontalOrVerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    CollectChildren();
    CalculateAlongAxis(0);
}

void HorizontalOrVerticalLayoutGroup::CalculateLayoutInputVertical() { CalculateAlongAxis(1); }

void HorizontalOrVerticalLayoutGroup::CalculateAlongAxis(int axis) {
    float combinedPadding = axis == 0 ? padding_.Horizontal() : padding_.Vertical();
    // True when the axis runs across the stacking direction: a column on axis 0, or a row on axis
    // 1.
    bool alongOther = (axis == 1) != vertical_;
    float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
    const auto& children = Children();
    for (std::size_t k = 0; k < children.size(); ++k) {
        ChildSizes s = Sizes(*children[k], axis);
        if (alongOther) {
            totalMin = std::max(s.min + combinedPadding, totalMin);
            totalPreferred = std::max(s.preferred + combinedPadding, totalPreferred);
            totalFlexible = std::max(s.flexible, totalFlexible);
        } else {
            // Spacing goes before each child but the first: three children of 50 with spacing 10
            // and padding 20 total 190.
            totalMin += s.min + (k > 0 ? spacing_ : 0);
            totalPreferred += s.preferred + (k > 0 ? spacing_ : 0);
            totalFlexible += s.flexible;
        }
    }
    // Keeps the divisor in SetChildren's interpolation from going negative.
    totalPreferred = std::max(totalMin, totalPreferred);
    SetTotals(axis, totalMin, totalPreferred, totalFlexible);
}

void HorizontalOrVerticalLayoutGroup::SetChildren(int axis) {
    float size = Rect().CanvasRect().Size()[axis];
    float combinedPadding = axis == 0 ? padding_.Horizontal() : padding_.Vertical();
    bool alongOther = (axis == 1) != vertical_;
    const auto& children = Children();
    if (alongOther) {
        float innerSize = size - combinedPadding;
        for (RectTransform* child : children) {
            ChildSizes s = Sizes(*child, axis);
            // With size 100, padding 20, minimum 20 and preferred 50, the inner 80 is cut to 50,
            // or stays 80 if flexible. The inner std::max keeps the upper bound at or above the
            // minimum, as std::clamp requires.
            float required = std::clamp(innerSize, s.min, s.flexible > 0 ? std::max(size, s.min) : s.preferred);
            float start = StartOffset(axis, required);
            if (controlSize_[axis]) {
                SetChildAlongAxis(*child, axis, start, required);
            } else {
                float offsetInCell = (required - child->CanvasRect().Size()[axis]) * AlignmentOnAxis(axis);
                SetChildAlongAxis(*child, axis, start + offsetInCell);
            }
        }
        return;
    }
    float pos = axis == 0 ? padding_.left : padding_.top;
    float totalMin = axis == 0 ? MinWidth() : MinHeight();
    float totalPreferred = axis == 0 ? PreferredWidth() : PreferredHeight();
    float totalFlexible = axis == 0 ? FlexibleWidth() : FlexibleHeight();
    float flexibleMultiplier = 0;
    float surplus = size - totalPreferred;
    if (surplus > 0) {
        // Nobody can absorb the surplus, so the children move as one block according to the
        // alignment.
        if (totalFlexible == 0) pos = StartOffset(axis, totalPreferred - combinedPadding);
        else flexibleMultiplier = surplus / totalFlexible;
    }
    float minMaxLerp = 0;
    // The test avoids dividing by zero. Minimum 100, preferred 200 and size 150 give 0.5; below
    // the minimum it stays 0, so children overflow instead of shrinking further.
    if (totalMin != totalPreferred) minMaxLerp = std::clamp((size - totalMin) / (totalPreferred - totalMin), 0.0f, 1.0f);
    for (RectTransform* child : children) {
        ChildSizes s = Sizes(*child, axis);
        // A surplus of 60 over flexible sizes 1 and 2 gives a multiplier of 20, adding 20 and 40.
        float childSize = s.min + (s.preferred - s.min) * minMaxLerp + s.flexible * flexibleMultiplier;
        if (controlSize_[axis]) {
            SetChildAlongAxis(*child, axis, pos, childSize);
        } else {
            float offsetInCell = (childSize - child->CanvasRect().Size()[axis]) * AlignmentOnAxis(axis);
            SetChildAlongAxis(*child, axis, pos + offsetInCell);
        }
        pos += childSize + spacing_;
    }
}

}  // namespace engine
