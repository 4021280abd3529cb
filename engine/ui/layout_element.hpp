#pragma once
// Sizes that a layout group should give this object, overriding what its label or image would
// ask for (priority 1 beats their 0). -1 leaves a size to the others.

#include "engine/core/component.hpp"
#include "engine/ui/layout_element_interface.hpp"

namespace engine {

class LayoutElement : public Component, public ILayoutElement, public ILayoutIgnorer {
public:
    float MinWidth() const override { return minWidth_; }
    float PreferredWidth() const override { return preferredWidth_; }
    float FlexibleWidth() const override { return flexibleWidth_; }
    float MinHeight() const override { return minHeight_; }
    float PreferredHeight() const override { return preferredHeight_; }
    float FlexibleHeight() const override { return flexibleHeight_; }
    int LayoutPriority() const override { return priority_; }
    bool IgnoreLayout() const override { return ignoreLayout_; }

    void SetMinWidth(float v) { minWidth_ = v; }
    void SetPreferredWidth(float v) { preferredWidth_ = v; }
    void SetFlexibleWidth(float v) { flexibleWidth_ = v; }
    void SetMinHeight(float v) { minHeight_ = v; }
    void SetPreferredHeight(float v) { preferredHeight_ = v; }
    void SetFlexibleHeight(float v) { flexibleHeight_ = v; }
    void SetLayoutPriority(int v) { priority_ = v; }
    void SetIgnoreLayout(bool v) { ignoreLayout_ = v; }

private:
    float minWidth_ = -1, preferredWidth_ = -1, flexibleWidth_ = -1;
    float minHeight_ = -1, preferredHeight_ = -1, flexibleHeight_ = -1;
    int priority_ = 1;
    bool ignoreLayout_ = false;
};

}  // namespace engine
