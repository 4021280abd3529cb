#pragma once
// What the layout system asks of anything that has a size opinion (labels, images, layout
// elements, layout groups). The rebuild calls, per object and in this order:
// CalculateLayoutInputHorizontal, CalculateLayoutInputVertical (vertical only after the
// horizontal pass has set the widths), then reads MinWidth, PreferredWidth, FlexibleWidth,
// MinHeight, PreferredHeight, FlexibleHeight and LayoutPriority as it needs them.
// A negative value means "no opinion"; among the opinions of one object the highest priority
// wins, and within that priority the largest value.

namespace engine {

class ILayoutElement {
public:
    virtual ~ILayoutElement() = default;
    virtual void CalculateLayoutInputHorizontal() {}
    virtual void CalculateLayoutInputVertical() {}
    virtual float MinWidth() const { return -1; }
    virtual float PreferredWidth() const { return -1; }
    virtual float FlexibleWidth() const { return -1; }
    virtual float MinHeight() const { return -1; }
    virtual float PreferredHeight() const { return -1; }
    virtual float FlexibleHeight() const { return -1; }
    virtual int LayoutPriority() const { return 0; }
};

// Something that sets rectangles: its own (ContentSizeFitter) or its children's (layout groups).
class ILayoutController {
public:
    virtual ~ILayoutController() = default;
    virtual void SetLayoutHorizontal() = 0;
    virtual void SetLayoutVertical() = 0;
    // Controllers of the own rectangle run before those of the children on the same object.
    virtual bool ControlsSelf() const { return false; }
};

// A layout element that the groups skip entirely (LayoutElement with IgnoreLayout).
class ILayoutIgnorer {
public:
    virtual ~ILayoutIgnorer() = default;
    virtual bool IgnoreLayout() const = 0;
};

}  // namespace engine
