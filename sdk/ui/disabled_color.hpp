#pragma once
// Greys a control's label or image while the control is disabled, and restores the colour it
// had when the component was created.

#include "engine/core/component.hpp"
#include "engine/ui/image.hpp"
#include "engine/ui/label.hpp"

namespace vellacor {

class DisabledColor : public engine::Component {
public:
    const engine::Color& Color() const { return _color; }
    void SetColor(const engine::Color& color);
    bool Disabled() const { return _disabled; }
    void SetDisabled(bool disabled);
    // The label and the image (each if present) get Color() while disabled, the remembered
    // enabled colour otherwise.
    void UpdateColor();

    const engine::Color& EnabledColor() const { return _enabledColor; }

protected:
    void Awake() override;

private:
    engine::Color _color{0.5f, 0.5f, 0.5f, 1};
    bool _disabled = false;
    engine::Ref<engine::Label> _text;
    engine::Ref<engine::Image> _image;
    engine::Color _enabledColor = engine::Color::White();
};

}  // namespace vellacor
