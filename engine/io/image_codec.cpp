#include "engine/io/image_codec.hpp"

#include "engine/io/io_error.hpp"

namespace engine {

ImageFileType DetectImageType(std::span<const std::uint8_t>) { return ImageFileType::Unknown; }
DecodedImage DecodeImage(std::span<const std::uint8_t>, int) { throw ImageError("not yet"); }
ImageInfo ReadImageInfo(std::span<const std::uint8_t>) { throw ImageError("not yet"); }
void DecodeImageInto(std::span<const std::uint8_t>, int, std::span<std::uint8_t>, bool) {
    throw ImageError("not yet");
}
DecodedImage16 DecodePng16(std::span<const std::uint8_t>) { throw ImageError("not yet"); }
std::vector<std::uint8_t> EncodePng(const std::uint8_t*, int, int, int) { throw ImageError("not yet"); }
std::vector<std::uint8_t> EncodePng16(const std::uint16_t*, int, int) { throw ImageError("not yet"); }
std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t*, int, int, int, int) {
    throw ImageError("not yet");
}

}  // namespace engine
