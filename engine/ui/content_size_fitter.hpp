#pragma once
// Sizes its own rectangle to the minimum or preferred size of what it holds (its layout group or
// label), per axis; Unconstrained leaves that axis alone.

#include "engine/core/component.hpp"
#include "engine/ui/layout_element_interface.hpp"

namespace engine {

class ContentSizeFitter : public Component, public ILayoutController {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };

    FitMode HorizontalFit() const { return fit_[0]; }
    void SetHorizontalFit(FitMode mode) { fit_[0] = mode; }
    FitMode VerticalFit() const { return fit_[1]; }
    void SetVerticalFit(FitMode mode) { fit_[1] = mode; }

    void SetLayoutHorizontal() override { Fit(0); }
    void SetLayoutVertical() override { Fit(1); }
    bool ControlsSelf() const override { return true; }

private:
    void Fit(int axis);
    FitMode fit_[2] = {FitMode::Unconstrained, FitMode::Unconstrained};
};

}  // namespace engine
