#pragma once
// Internal to the image codec: PNG through libspng. Use engine/io/image_codec.hpp.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/io/image_codec.hpp"

namespace engine::detail {

ImageInfo ReadPngInfo(std::span<const std::uint8_t> bytes);
// `channels` 1, 3 or 4; `out` holds at least width * height * channels bytes.
void DecodePngInto(std::span<const std::uint8_t> bytes, int channels, std::span<std::uint8_t> out);
DecodedImage16 DecodePngGrey16(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> EncodePngImage(const void* pixels, int width, int height, int channels,
                                         int bitDepth, int compressionLevel, bool bottomRowFirst = false);

}  // namespace engine::detail
