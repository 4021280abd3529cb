/*
 * Hands the texture and its uv rectangle to the painter, skipping colours whose alpha is not above
 * zero.
 */
#include "engine/ui/raw_image.hpp"

#include "engine/ui/ui_painter.hpp"

namespace engine {

void RawImage::Draw(UiPainter& painter, const GraphicDrawContext& context) const {
    engine::Color color = DrawColor(context.alpha);
    if (texture_ && color.a > 0) painter.Image(*texture_, context.rect, uvRect_, color);
}

}  // namespace engine
