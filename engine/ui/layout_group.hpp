#pragma once
// Base of the layout groups: padding, child alignment and the list of children it arranges
// (active children that do not ignore layout). A group is a layout element too (priority 0): its
// sizes are what its children need.

#include <vector>

#include "engine/core/component.hpp"
#include "engine/ui/layout_element_interface.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/text_layout.hpp"

namespace engine {

struct Padding {
    float left = 0, right = 0, top = 0, bottom = 0;
    float Horizontal() const { return left + right; }
    float Vertical() const { return top + bottom; }
};

class LayoutGroup : public Component, public ILayoutElement, public ILayoutController {
public:
    const Padding& GetPadding() const { return padding_; }
    void SetPadding(const Padding& padding) { padding_ = padding; }
    TextAlignment ChildAlignment() const { return childAlignment_; }
    void SetChildAlignment(TextAlignment alignment) { childAlignment_ = alignment; }

    float MinWidth() const override { return totalMin_[0]; }
    float PreferredWidth() const override { return totalPreferred_[0]; }
    float FlexibleWidth() const override { return totalFlexible_[0]; }
    float MinHeight() const override { return totalMin_[1]; }
    float PreferredHeight() const override { return totalPreferred_[1]; }
    float FlexibleHeight() const override { return totalFlexible_[1]; }

protected:
    RectTransform& Rect() const;
    // Collected again at the start of each horizontal pass.
    const std::vector<RectTransform*>& Children() const { return children_; }
    void CollectChildren();
    void SetTotals(int axis, float min, float preferred, float flexible);
    // Offset of content `requiredSpace` long (without padding) by the child alignment.
    float StartOffset(int axis, float requiredSpace) const;
    float AlignmentOnAxis(int axis) const;
    // Places a child at `position` from the top-left inner corner along `axis`, `size` long.
    static void SetChildAlongAxis(RectTransform& child, int axis, float position, float size);
    static void SetChildAlongAxis(RectTransform& child, int axis, float position);

    Padding padding_;
    TextAlignment childAlignment_ = TextAlignment::TopLeft;

private:
    std::vector<RectTransform*> children_;
    glm::vec2 totalMin_{0}, totalPreferred_{0}, totalFlexible_{0};
};

}  // namespace engine
