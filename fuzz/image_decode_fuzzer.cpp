// The JPEG and PNG decoders on any bytes: a picture is refused only with ImageError, reads stay
// inside the input, and what decodes has exactly width x height x channels bytes. Headers of
// pictures beyond a few megapixels are read but not decoded here (the decoders' own limits hold
// for them; decoding one would only spend the run's time and memory).

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/io/image_codec.hpp"
#include "engine/io/io_error.hpp"
#include "fuzz/fuzz_input.hpp"

namespace {

constexpr std::uint64_t kMaxDecodedPixels = 4u << 20;

void CheckSize(const engine::DecodedImage& image, int channels) {
    if (image.channels != channels ||
        image.pixels.size() != std::size_t(image.width) * std::size_t(image.height) * std::size_t(channels)) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = fuzz::Bytes(data, size);
    engine::ImageInfo info;
    try {
        info = engine::ReadImageInfo(bytes);
    } catch (const engine::ImageError&) {
        return 0;
    }
    if (info.width <= 0 || info.height <= 0 || (info.channels != 3 && info.channels != 4)) std::abort();
    if (std::uint64_t(info.width) * std::uint64_t(info.height) > kMaxDecodedPixels) return 0;
    try {
        const engine::DecodedImage image = engine::DecodeImage(bytes);
        if (image.width != info.width || image.height != info.height) std::abort();
        CheckSize(image, info.channels);
        CheckSize(engine::DecodeImage(bytes, 1), 1);
        std::vector<std::uint8_t> out(std::size_t(info.width) * std::size_t(info.height) * 4);
        engine::DecodeImageInto(bytes, 4, out, true);
        if (info.type == engine::ImageFileType::Png) {
            const engine::DecodedImage16 grey = engine::DecodePng16(bytes);
            if (grey.pixels.size() != std::size_t(grey.width) * std::size_t(grey.height)) std::abort();
        }
    } catch (const engine::ImageError&) {
    }
    return 0;
}
