#pragma once
// Internal to the codecs: the size check every decoder runs on a header before allocating.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "engine/io/image_codec.hpp"
#include "engine/io/io_error.hpp"

namespace engine::detail {

// Throws ImageError unless width x height is a picture the decoders accept.
inline void CheckImageSize(std::uint64_t width, std::uint64_t height, const char* kind) {
    if (width == 0 || height == 0) {
        throw ImageError(std::string(kind) + " image has no pixels");
    }
    if (width > static_cast<std::uint64_t>(kMaxImageDimension) ||
        height > static_cast<std::uint64_t>(kMaxImageDimension) ||
        width * height > kMaxImagePixels) {
        throw ImageError(std::string(kind) + " image of " + std::to_string(width) + " x " +
                         std::to_string(height) + " pixels is larger than the decoder accepts");
    }
}

// Bytes of a tightly packed picture; the size check above keeps this far from overflow.
inline std::size_t PixelBytes(int width, int height, int channels) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
           static_cast<std::size_t>(channels);
}

// Stores `count` pixels of `channels`, given as RGB or RGBA, as grey by their luma, in place.
inline void ReduceToGrey(std::span<std::uint8_t> pixels, std::size_t count, int channels) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = pixels.data() + i * static_cast<std::size_t>(channels);
        // Rec. 601 weights in 1/256ths (they add up to 256, so grey stays grey exactly).
        pixels[i] = static_cast<std::uint8_t>((77u * p[0] + 150u * p[1] + 29u * p[2] + 128u) >> 8);
    }
}

}  // namespace engine::detail
