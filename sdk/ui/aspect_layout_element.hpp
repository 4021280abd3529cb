#pragma once
// A layout element whose height follows its width by a fixed ratio (the remix image). The layout
// system reads its heights after it has set the widths, so the preferred height is the element's
// current width times heightToWidth(). Width values of -1 leave the width to others.

#include "engine/core/component.hpp"
#include "engine/ui/layout_element_interface.hpp"

namespace vellacor {

class AspectLayoutElement : public engine::Component, public engine::ILayoutElement {
public:
    float heightToWidth() const { return _heightToWidth; }
    void heightToWidth(float ratio) { _heightToWidth = ratio; }
    void SetMinWidth(float value) { _minWidth = value; }
    void SetPreferredWidth(float value) { _preferredWidth = value; }
    void SetFlexibleWidth(float value) { _flexibleWidth = value; }
    void SetLayoutPriority(int value) { _layoutPriority = value; }

    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float MinWidth() const override { return _minWidth; }
    float PreferredWidth() const override { return _preferredWidth; }
    float FlexibleWidth() const override { return _flexibleWidth; }
    float MinHeight() const override { return _minWidth * _heightToWidth; }
    float PreferredHeight() const override;
    float FlexibleHeight() const override { return 0; }
    int LayoutPriority() const override { return _layoutPriority; }

private:
    float _minWidth = -1;
    float _preferredWidth = -1;
    float _flexibleWidth = -1;
    float _heightToWidth = 1;
    int _layoutPriority = 1;
};

}  // namespace vellacor
