/*
 * Guards what the texture kinds build on, a known pixel format and a size above zero, and clears
 * the device slot on destruction.
 */
#include "engine/render/texture.hpp"

#include <stdexcept>

namespace engine {

int BytesPerPixel(TextureFormat format) {
    switch (format) {
        case TextureFormat::RGBA32: return 4;
        case TextureFormat::RGB24: return 3;
    }
    // Reached only by a value cast from outside the enum.
    throw std::invalid_argument("unknown texture format");
}

Texture::Texture(TextureDimension dimension, int width, int height, bool linear)
    : width_(width), height_(height), dimension_(dimension), linear_(linear) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("texture size must be positive, got " + std::to_string(width) +
                                    " x " + std::to_string(height));
    }
}

void Texture::OnDestroy() { device_.Reset(); }

}  // namespace engine
