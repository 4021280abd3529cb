/*
 * Paints a rectangle as a textured sprite or, without a texture, as a rounded shape with an
 * optional outline, and reports the sprite's size to the layout system.
 */
#include "engine/ui/image.hpp"

#include <algorithm>

#include "engine/ui/ui_painter.hpp"

namespace engine {

float Image::PreferredWidth() const { return sprite_ ? sprite_->Rect().width : 0; }
float Image::PreferredHeight() const { return sprite_ ? sprite_->Rect().height : 0; }

void Image::Draw(UiPainter& painter, const GraphicDrawContext& context) const {
    engine::Color color = DrawColor(context.alpha);
    if (sprite_ && sprite_->Texture()) {
        if (color.a > 0) painter.Image(*sprite_->Texture(), context.rect, sprite_->UvRect(), color);
        return;
    }
    // The radius is scaled before the comparison because the rectangle already is: a 40 by 20
    // rectangle limits it to 10.
    float radius = std::min(cornerRadius_ * context.scale,
                            0.5f * std::min(context.rect.width, context.rect.height));
    if (color.a > 0) painter.FillRect(context.rect, color, radius);
    if (outlineWidth_ > 0) {
        engine::Color outline = Multiply(outlineColor_, Tint());
        // The outline has its own alpha, so it can show around an invisible fill.
        outline.a *= context.alpha;
        if (outline.a > 0) painter.StrokeRect(context.rect, outline, radius, outlineWidth_ * context.scale);
    }
}

}  // namespace engine
