/*
 * Reduces an uploaded picture to its average colour, as text. The size in the header is checked
 * before decoding, then the samples are converted through a table and averaged per channel.
 * Failures in reading the header or decoding become one refusal text.
 */
#include "service/control_image.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/io/image_codec.hpp"

namespace service {
namespace {

double Linear(double srgb) {
    srgb /= 255.0;
    // The sRGB curve, undone so that the mean is taken over light and not over encoded values:
    // level 128 gives about 0.216, not 0.5.
    return srgb <= 0.04045 ? srgb / 12.92 : std::pow((srgb + 0.055) / 1.055, 2.4);
}

}  // namespace

std::string ControlImageTint(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels,
                             const std::string& largestPainted) {
    const std::string unreadable = "\"control_image\" is not a readable PNG or JPEG image";
    engine::ImageInfo info;
    try {
        info = engine::ReadImageInfo(bytes);
    } catch (const std::exception&) {
        throw ControlImageRefused(unreadable);
    }
    // Both sides are widened before multiplying, so a large picture cannot overflow int and slip
    // under the limit.
    const auto pixels = static_cast<std::uint64_t>(info.width) * static_cast<std::uint64_t>(info.height);
    if (pixels > maxPixels) {
        throw ControlImageRefused("\"control_image\" is " + std::to_string(info.width) + " x " +
                                  std::to_string(info.height) + " pixels; the service reads control images of at most " +
                                  std::to_string(maxPixels) + " pixels (" + largestPainted + ", the panoramas it paints)");
    }
    engine::DecodedImage image;
    try {
        image = engine::DecodeImage(bytes, 3);
    } catch (const std::exception&) {
        throw ControlImageRefused(unreadable);
    }
    // A table of the 256 levels instead of a pow per sample: the mean of millions of samples.
    static const auto kLinear = [] {
        // Filled on the first call only; later calls share it read-only.
        std::array<double, 256> table{};
        for (int v = 0; v < 256; ++v) table[static_cast<std::size_t>(v)] = Linear(v);
        return table;
    }();
    double sum[3] = {0, 0, 0};
    const std::size_t count = image.pixels.size() / 3;
    for (std::size_t i = 0; i < count; ++i) {
        for (std::size_t c = 0; c < 3; ++c) sum[c] += kLinear[image.pixels[i * 3 + c]];
    }
    // At least 1, so a picture without pixels gives zeros instead of a division by zero.
    const double n = static_cast<double>(std::max<std::size_t>(count, 1));
    return std::to_string(sum[0] / n) + " " + std::to_string(sum[1] / n) + " " + std::to_string(sum[2] / n);
}

}  // namespace service
