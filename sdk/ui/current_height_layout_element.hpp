#pragma once
// Tells the layout group above that its object wants the height it has now: for a control that
// sizes itself (the prompt box under an InputFieldResizer) inside a column that sizes its
// children, up to a highest height (the rest of the text is clipped by the control's mask). Priority
// 2, so it wins over the object's image and labels.

#include "engine/core/component.hpp"
#include "engine/ui/layout_element_interface.hpp"
#include "engine/ui/rect_transform.hpp"

namespace vellacor {

class CurrentHeightLayoutElement : public engine::Component, public engine::ILayoutElement {
public:
    // No limit when 0 or less.
    float MaxHeight() const { return _maxHeight; }
    void SetMaxHeight(float height) { _maxHeight = height; }

    float MinHeight() const override { return Height(); }
    float PreferredHeight() const override { return Height(); }
    float FlexibleHeight() const override { return 0; }
    int LayoutPriority() const override { return 2; }

private:
    float Height() const {
        auto rect = GetComponent<engine::RectTransform>();
        if (!rect) return -1;
        float height = rect->SizeDelta().y;
        return _maxHeight > 0 && height > _maxHeight ? _maxHeight : height;
    }

    float _maxHeight = 0;
};

}  // namespace vellacor
