/*
 * Switches a label and an image between the colour found in Awake and a disabled colour; both
 * setters repaint at once.
 */
#include "sdk/ui/disabled_color.hpp"

namespace vellacor {

void DisabledColor::Awake() {
    _text = GetComponent<engine::Label>();
    _image = GetComponent<engine::Image>();
    // The label's colour takes precedence, and UpdateColor then gives it to the image as well.
    if (_text) _enabledColor = _text->Color();
    else if (_image) _enabledColor = _image->Color();
    else _enabledColor = engine::Color::White();
}

void DisabledColor::SetColor(const engine::Color& color) {
    _color = color;
    UpdateColor();
}

void DisabledColor::SetDisabled(bool disabled) {
    _disabled = disabled;
    UpdateColor();
}

void DisabledColor::UpdateColor() {
    const engine::Color& color = _disabled ? _color : _enabledColor;
    if (_text) _text->SetColor(color);
    if (_image) _image->SetColor(color);
}

}  // namespace vellacor
