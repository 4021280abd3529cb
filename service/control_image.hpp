#pragma once
// The control image of a generation, as the painter uses it: its mean colour (linear light),
// mixed into the painted light. The picture's header is read first: a picture larger than the
// panoramas the service paints is refused before anything is decoded, since decoding costs
// three bytes a pixel (a 16384 x 16384 PNG of a few hundred KB would take 800 MB).

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace service {

// A control image the service will not read; the text says why.
struct ControlImageRefused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// "r g b" of the mean colour of `bytes` (PNG or JPEG), each 0 to 1 in linear light. Pictures of
// more than `maxPixels` pixels, or that cannot be read, are refused.
std::string ControlImageTint(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels,
                             const std::string& largestPainted);

}  // namespace service
