#pragma once
// A picture cut from a texture: the texture, the pixel rectangle used (y up from the bottom row)
// and a pivot as a fraction of that rectangle.

#include <glm/glm.hpp>

#include "engine/core/object.hpp"
#include "engine/render/texture_2d.hpp"
#include "engine/ui/rect.hpp"

namespace engine {

class Sprite : public Object {
public:
    Sprite(Ref<Texture2D> texture, const engine::Rect& pixels, glm::vec2 pivot)
        : Object("Sprite"), texture_(std::move(texture)), pixels_(pixels), pivot_(pivot) {}
    // Throws std::invalid_argument for a missing texture.
    static Ref<Sprite> Create(Ref<Texture2D> texture, const engine::Rect& pixels, glm::vec2 pivot);

    const Ref<Texture2D>& Texture() const { return texture_; }
    const engine::Rect& Rect() const { return pixels_; }
    glm::vec2 Pivot() const { return pivot_; }
    // The pixel rectangle in 0..1 texture coordinates.
    engine::Rect UvRect() const;

private:
    Ref<Texture2D> texture_;
    engine::Rect pixels_;
    glm::vec2 pivot_;
};

}  // namespace engine
