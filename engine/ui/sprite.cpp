/*
 * Creates sprites and converts their pixel rectangle to texture fractions.
 */
#include "engine/ui/sprite.hpp"

#include <stdexcept>

namespace engine {

Ref<Sprite> Sprite::Create(Ref<Texture2D> texture, const engine::Rect& pixels, glm::vec2 pivot) {
    if (!texture) throw std::invalid_argument("Sprite::Create needs a texture");
    return MakeObject<Sprite>(std::move(texture), pixels, pivot);
}

engine::Rect Sprite::UvRect() const {
    if (!texture_) return {0, 0, 1, 1};
    float w = float(texture_->Width()), h = float(texture_->Height());
    // In a texture 128 wide, a cut 32 wide at x 64 gets x 0.5 and width 0.25.
    return {pixels_.x / w, pixels_.y / h, pixels_.width / w, pixels_.height / h};
}

}  // namespace engine
