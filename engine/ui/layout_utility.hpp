#pragma once
// Reads an object's layout sizes from all its ILayoutElement components: per property the
// highest priority with an opinion (a value >= 0) wins, the largest value among equals.
// Preferred sizes are never below the minimum sizes.

#include "engine/ui/rect_transform.hpp"

namespace engine {

class ILayoutElement;

class LayoutUtility {
public:
    static float GetMinSize(const RectTransform& rect, int axis);
    static float GetPreferredSize(const RectTransform& rect, int axis);
    static float GetFlexibleSize(const RectTransform& rect, int axis);
    static float GetMinWidth(const RectTransform& rect) { return GetMinSize(rect, 0); }
    static float GetPreferredWidth(const RectTransform& rect) { return GetPreferredSize(rect, 0); }
    static float GetFlexibleWidth(const RectTransform& rect) { return GetFlexibleSize(rect, 0); }
    static float GetMinHeight(const RectTransform& rect) { return GetMinSize(rect, 1); }
    static float GetPreferredHeight(const RectTransform& rect) { return GetPreferredSize(rect, 1); }
    static float GetFlexibleHeight(const RectTransform& rect) { return GetFlexibleSize(rect, 1); }

    using Property = float (ILayoutElement::*)() const;
    // The winning value of `property`, or `fallback` when no element has an opinion.
    static float GetLayoutProperty(const RectTransform& rect, Property property, float fallback);
    // True when a LayoutElement on the object asks the groups to skip it.
    static bool IgnoresLayout(const RectTransform& rect);
};

}  // namespace engine
