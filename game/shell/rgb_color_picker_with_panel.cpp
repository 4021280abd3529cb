/*
 * Moving one slider reads all three again, writes the whole colour to the material and refreshes
 * the numbers. Start does the same once, so the sliders' first values replace the material's
 * colour.
 */
#include "game/shell/rgb_color_picker_with_panel.hpp"

#include <cmath>

namespace game {
namespace {
float ValueOf(const engine::Ref<engine::Slider>& slider) { return slider ? slider->Value() : 0.0f; }

void Show(const engine::Ref<engine::Label>& label, const engine::Ref<engine::Slider>& slider) {
    // Cuts the fraction off: 127.9 shows as 127, though the colour uses the full value.
    if (label) label->SetText(std::to_string(static_cast<long>(std::trunc(ValueOf(slider)))));
}
}  // namespace

void RGBColorPickerWithPanel::Start() {
    for (const auto& slider : {redSlider, greenSlider, blueSlider}) {
        if (slider) slider->OnValueChanged().Subscribe([this](float) { OnSliderValueChanged(); });
    }
    isPanelOpen = false;
    SetPanelState(false);
    UpdateCarColor();
}

void RGBColorPickerWithPanel::OnSliderValueChanged() { UpdateCarColor(); }

void RGBColorPickerWithPanel::UpdateCarColor() {
    if (carMaterial) {
        // 51 becomes 0.2 and 255 becomes 1; the alpha is fixed at 1.
        carMaterial->SetColor(kColorProperty,
                              {ValueOf(redSlider) / 255.0f, ValueOf(greenSlider) / 255.0f, ValueOf(blueSlider) / 255.0f, 1});
    }
    Show(redValueText, redSlider);
    Show(greenValueText, greenSlider);
    Show(blueValueText, blueSlider);
}

void RGBColorPickerWithPanel::ToggleColorPanel() {
    isPanelOpen = !isPanelOpen;
    SetPanelState(isPanelOpen);
}

void RGBColorPickerWithPanel::SetPanelState(bool state) {
    if (!colorPanelCanvasGroup) return;
    // The panel's object stays active, so while invisible it must also stop taking input.
    colorPanelCanvasGroup->SetAlpha(state ? 1.0f : 0.0f);
    colorPanelCanvasGroup->SetInteractable(state);
    colorPanelCanvasGroup->SetBlocksRaycasts(state);
}

}  // namespace game
