#pragma once
// Base of everything drawn on a canvas (Image, RawImage, Label). A graphic has a colour, a tint
// that its selectable control sets from its state (hovered, pressed, disabled), and decides
// whether it catches pointer ray casts. Graphics draw in tree order: later siblings and children
// are on top. An object's graphic is hidden with the object (SetActive) or by disabling it.

#include "engine/core/component.hpp"
#include "engine/render/color.hpp"
#include "engine/ui/rect.hpp"

namespace engine {

class RectTransform;
class UiPainter;

inline Color Multiply(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

struct GraphicDrawContext {
    Rect rect;           // screen pixels
    Rect canvasRect;     // the same rectangle in canvas units
    float scale = 1;     // pixels per canvas unit
    float alpha = 1;     // product of the fading groups above
};

class Graphic : public Component {
public:
    const engine::Color& Color() const { return color_; }
    virtual void SetColor(const engine::Color& color) { color_ = color; }
    bool RaycastTarget() const { return raycastTarget_; }
    void SetRaycastTarget(bool value) { raycastTarget_ = value; }
    // The state colour of the control that drives this graphic (white when none).
    const engine::Color& Tint() const { return tint_; }
    void SetTint(const engine::Color& tint) { tint_ = tint; }
    // Colour times tint times group alpha.
    engine::Color DrawColor(float alpha) const {
        engine::Color c = Multiply(color_, tint_);
        c.a *= alpha;
        return c;
    }

    RectTransform& Rect() const;

    virtual void Draw(UiPainter& painter, const GraphicDrawContext& context) const = 0;

protected:
    void Awake() override;

private:
    engine::Color color_ = engine::Color::White();
    engine::Color tint_ = engine::Color::White();
    bool raycastTarget_ = true;
    RectTransform* rect_ = nullptr;
};

}  // namespace engine
