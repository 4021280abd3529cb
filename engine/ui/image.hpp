#pragma once
// A coloured rectangle, optionally with a sprite: backgrounds, checkmarks, fills, knobs. Without
// a sprite it is a plain shape with rounded corners (radius in canvas units, clamped to half the
// shorter side, so a large radius gives a pill or a circle). Alpha 0 is invisible but still
// catches ray casts, which makes full-screen backdrops work.

#include "engine/ui/graphic.hpp"
#include "engine/ui/layout_element_interface.hpp"
#include "engine/ui/sprite.hpp"

namespace engine {

class Image : public Graphic, public ILayoutElement {
public:
    const Ref<engine::Sprite>& Sprite() const { return sprite_; }
    void SetSprite(Ref<engine::Sprite> sprite) { sprite_ = std::move(sprite); }
    float CornerRadius() const { return cornerRadius_; }
    void SetCornerRadius(float radius) { cornerRadius_ = radius; }
    // An outline drawn inside the edge (0: none).
    float OutlineWidth() const { return outlineWidth_; }
    const engine::Color& OutlineColor() const { return outlineColor_; }
    void SetOutline(float width, const engine::Color& color) {
        outlineWidth_ = width;
        outlineColor_ = color;
    }

    // The sprite's pixel size is its preferred size.
    float PreferredWidth() const override;
    float PreferredHeight() const override;

    void Draw(UiPainter& painter, const GraphicDrawContext& context) const override;

private:
    Ref<engine::Sprite> sprite_;
    float cornerRadius_ = 0;
    float outlineWidth_ = 0;
    engine::Color outlineColor_ = engine::Color::White();
};

}  // namespace engine
