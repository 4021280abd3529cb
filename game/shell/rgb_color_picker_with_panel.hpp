#pragma once
// The car's paint: three sliders on a 0..255 scale set the main colour of the car's material
// (value / 255 per channel, alpha 1) and show their values, cut to whole numbers, in their
// labels. The panel that holds them fades in and out with its canvas group.

#include "engine/core/component.hpp"
#include "engine/render/material.hpp"
#include "engine/ui/canvas_group.hpp"
#include "engine/ui/label.hpp"
#include "engine/ui/slider.hpp"

namespace game {

class RGBColorPickerWithPanel : public engine::Component {
public:
    engine::Ref<engine::Material> carMaterial;
    engine::Ref<engine::Slider> redSlider;
    engine::Ref<engine::Slider> greenSlider;
    engine::Ref<engine::Slider> blueSlider;
    engine::Ref<engine::CanvasGroup> colorPanelCanvasGroup;
    engine::Ref<engine::Label> redValueText;
    engine::Ref<engine::Label> greenValueText;
    engine::Ref<engine::Label> blueValueText;
    bool isPanelOpen = false;

    // The material's main colour property.
    static constexpr const char* kColorProperty = "_Color";

    void UpdateCarColor();
    void OnSliderValueChanged();
    void ToggleColorPanel();
    void SetPanelState(bool state);

protected:
    void Start() override;
};

}  // namespace game
