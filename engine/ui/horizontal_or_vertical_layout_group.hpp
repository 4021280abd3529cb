#pragma once
// Lays its children out in a row (HorizontalLayoutGroup) or a column (VerticalLayoutGroup, top to
// bottom) with spacing. Along the main axis each child gets between its minimum and preferred
// size as space allows, and leftover space goes to the flexible children in proportion to their
// flexible sizes; across it each child fills the inner size up to its preferred size (or all of
// it when flexible). With ControlChildSize off on an axis the child keeps its own size there and
// is only moved; ChildForceExpand makes every child at least flexible 1.

#include "engine/ui/layout_group.hpp"

namespace engine {

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float Spacing() const { return spacing_; }
    void SetSpacing(float spacing) { spacing_ = spacing; }
    void SetControlChildSize(bool width, bool height) {
        controlSize_[0] = width;
        controlSize_[1] = height;
    }
    void SetChildForceExpand(bool width, bool height) {
        forceExpand_[0] = width;
        forceExpand_[1] = height;
    }
    bool ControlChildWidth() const { return controlSize_[0]; }
    bool ControlChildHeight() const { return controlSize_[1]; }

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override { SetChildren(0); }
    void SetLayoutVertical() override { SetChildren(1); }

protected:
    explicit HorizontalOrVerticalLayoutGroup(bool vertical) : vertical_(vertical) {}

private:
    struct ChildSizes {
        float min, preferred, flexible;
    };
    ChildSizes Sizes(const RectTransform& child, int axis) const;
    void CalculateAlongAxis(int axis);
    void SetChildren(int axis);

    bool vertical_;
    float spacing_ = 0;
    bool controlSize_[2] = {true, true};
    bool forceExpand_[2] = {false, false};
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    HorizontalLayoutGroup() : HorizontalOrVerticalLayoutGroup(false) {}
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    VerticalLayoutGroup() : HorizontalOrVerticalLayoutGroup(true) {}
};

}  // namespace engine
