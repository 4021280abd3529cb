#pragma once
// Internal to the image codec: JPEG through TurboJPEG. Use engine/io/image_codec.hpp.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/io/image_codec.hpp"

namespace engine::detail {

ImageInfo ReadJpegInfo(std::span<const std::uint8_t> bytes);
// `channels` 1, 3 or 4; `out` holds at least width * height * channels bytes.
void DecodeJpegInto(std::span<const std::uint8_t> bytes, int channels, std::span<std::uint8_t> out,
                    bool flipVertically);
std::vector<std::uint8_t> EncodeJpegImage(const std::uint8_t* pixels, int width, int height,
                                          int channels, int quality, int restartRows);

}  // namespace engine::detail
