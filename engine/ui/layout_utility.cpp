/*
 * Asks the enabled layout components of one object for a size and reduces their answers to a
 * single number. The size queries share one selection loop and differ only in the member function
 * they pass to it. Nothing is cached, so the answers reflect whatever the components computed in
 * their last layout input step.
 */
#include "engine/ui/layout_utility.hpp"

#include <algorithm>
#include <climits>

#include "engine/core/game_object.hpp"
#include "engine/ui/layout_element_interface.hpp"
#include "engine/ui/ui_component_cast.hpp"

namespace engine {

float LayoutUtility::GetLayoutProperty(const RectTransform& rect, Property property, float fallback) {
    int bestPriority = INT_MIN;
    float result = fallback;
    bool found = false;
    for (const auto& component : rect.GameObject().Components()) {
        if (component->IsDestroyed() || !component->Enabled()) continue;
        const ILayoutElement* element = detail::ComponentCast<ILayoutElement>(component.get());
        if (!element) continue;
        // The call through the member pointer is still virtual, so it reaches the component's
        // override.
        float value = (element->*property)();
        if (value < 0) continue;
        int priority = element->LayoutPriority();
        // Values 50 at priority 0, then 30 and 40 at priority 1, give 50, then 30 by priority,
        // then 40 by size. The order of the components does not matter.
        if (!found || priority > bestPriority) {
            bestPriority = priority;
            result = value;
            found = true;
        } else if (priority == bestPriority && value > result) {
            result = value;
        }
    }
    return result;
}

float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) {
    return GetLayoutProperty(rect, axis == 0 ? &ILayoutElement::MinWidth : &ILayoutElement::MinHeight, 0);
}

float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) {
    float preferred = GetLayoutProperty(
        rect, axis == 0 ? &ILayoutElement::PreferredWidth : &ILayoutElement::PreferredHeight, 0);
    // Minimum and preferred size may come from different components, so the preferred one can be
    // the smaller and is raised here.
    return std::max(GetMinSize(rect, axis), preferred);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, int axis) {
    return GetLayoutProperty(rect, axis == 0 ? &ILayoutElement::FlexibleWidth : &ILayoutElement::FlexibleHeight, 0);
}

bool LayoutUtility::IgnoresLayout(const RectTransform& rect) {
    for (const auto& component : rect.GameObject().Components()) {
        if (component->IsDestroyed() || !component->Enabled()) continue;
        if (auto* ignorer = detail::ComponentCast<ILayoutIgnorer>(component.get()); ignorer && ignorer->IgnoreLayout())
            return true;
    }
    return false;
}

}  // namespace engine
