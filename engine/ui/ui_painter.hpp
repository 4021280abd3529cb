#pragma once
// The drawing surface that graphics paint on, in screen pixels with y up. The draw builder's
// painter records Dear ImGui draw lists; tests may record the calls instead.

#include <string_view>

#include "engine/render/color.hpp"
#include "engine/ui/rect.hpp"

namespace engine {

class Texture2D;
struct FontFace;

class UiPainter {
public:
    virtual ~UiPainter() = default;
    virtual void FillRect(const Rect& rect, const Color& color, float radius) = 0;
    virtual void StrokeRect(const Rect& rect, const Color& color, float radius, float thickness) = 0;
    virtual void FillCircle(glm::vec2 center, float radius, const Color& color) = 0;
    // `uv` in 0..1 texture coordinates with v = 0 at the texture's bottom row.
    virtual void Image(const Texture2D& texture, const Rect& rect, const Rect& uv, const Color& color) = 0;
    // One line of text whose top-left corner is `topLeft`.
    virtual void Text(const FontFace& face, float pixelSize, glm::vec2 topLeft, std::string_view utf8,
                      const Color& color) = 0;
    // Clip rectangles nest: each push intersects with the current one.
    virtual void PushClip(const Rect& rect) = 0;
    virtual void PopClip() = 0;
};

}  // namespace engine
