/*
 * The public image functions check their arguments here and then pass the work to the JPEG or PNG
 * codec in detail. Decoding picks the codec from the file's signature, reads the header for the
 * size, and only then allocates or fills pixels. Wrong arguments from the caller raise
 * std::invalid_argument, while bytes of an unknown type raise ImageError, so callers can tell a
 * programming mistake from a bad file.
 */
#include "engine/io/image_codec.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/io/detail/image_limits.hpp"
#include "engine/io/io_error.hpp"
#include "engine/io/detail/jpeg_codec.hpp"
#include "engine/io/detail/png_codec.hpp"

namespace engine {
namespace {

// 0 passes because it stands for the file's own channel count. 2 is refused here although the PNG
// encoders take it.
void CheckDecodeChannels(int channels) {
    if (channels != 0 && channels != 1 && channels != 3 && channels != 4) {
        throw std::invalid_argument("Decoded images have 1, 3 or 4 channels, not " +
                                    std::to_string(channels));
    }
}

// Never returns Unknown, which lets callers treat "not JPEG" as PNG.
ImageFileType RequireKnownType(std::span<const std::uint8_t> bytes) {
    ImageFileType type = DetectImageType(bytes);
    if (type == ImageFileType::Unknown) {
        throw ImageError(bytes.empty() ? "No image data (empty input)"
                                       : "Not a JPEG or PNG image (unknown signature)");
    }
    return type;
}

// Swaps rows from the outside inwards through a one-row buffer, so no second picture is needed.
// With height 5 it swaps 0 with 4 and 1 with 3, and row 2 stays; a height of 0 or 1 changes
// nothing.
void FlipRows(std::span<std::uint8_t> pixels, std::size_t rowBytes, int height) {
    std::vector<std::uint8_t> row(rowBytes);
    for (int top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        std::uint8_t* a = pixels.data() + static_cast<std::size_t>(top) * rowBytes;
        std::uint8_t* b = pixels.data() + static_cast<std::size_t>(bottom) * rowBytes;
        std::memcpy(row.data(), a, rowBytes);
        std::memcpy(a, b, rowBytes);
        std::memcpy(b, row.data(), rowBytes);
    }
}

// Each encoder passes its own list of channel counts, as the formats differ: grey with alpha is
// fine for PNG but not for JPEG.
void CheckEncodeArguments(const void* pixels, int width, int height, int channels,
                          std::initializer_list<int> allowedChannels) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("An image to encode needs a positive width and height");
    }
    if (!pixels) throw std::invalid_argument("An image to encode needs pixels");
    if (std::find(allowedChannels.begin(), allowedChannels.end(), channels) ==
        allowedChannels.end()) {
        throw std::invalid_argument("This encoder does not take " + std::to_string(channels) +
                                    " channels");
    }
}

void CheckCompressionLevel(int level) {
    if (level < 0 || level > 9) {
        throw std::invalid_argument("PNG compression levels run from 0 to 9, not " +
                                    std::to_string(level));
    }
}

}  // namespace

ImageFileType DetectImageType(std::span<const std::uint8_t> bytes) {
    static constexpr std::uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr std::uint8_t kJpeg[] = {0xff, 0xd8, 0xff};
    // The length is tested first because std::equal reads as many bytes as the signature has,
    // which would run past the end of a shorter span.
    if (bytes.size() >= sizeof kPng && std::equal(std::begin(kPng), std::end(kPng), bytes.begin())) {
        return ImageFileType::Png;
    }
    if (bytes.size() >= sizeof kJpeg &&
        std::equal(std::begin(kJpeg), std::end(kJpeg), bytes.begin())) {
        return ImageFileType::Jpeg;
    }
    return ImageFileType::Unknown;
}

ImageInfo ReadImageInfo(std::span<const std::uint8_t> bytes) {
    return RequireKnownType(bytes) == ImageFileType::Jpeg ? detail::ReadJpegInfo(bytes)
                                                          : detail::ReadPngInfo(bytes);
}

DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, int channels) {
    // Comes before the header is read, so a wrong channel count is reported as such even when the
    // bytes are bad too.
    CheckDecodeChannels(channels);
    ImageInfo info = ReadImageInfo(bytes);
    DecodedImage image;
    image.width = info.width;
    image.height = info.height;
    // Resolved to a real count before sizing the buffer: a 100 x 50 file with alpha and `channels`
    // 0 gives 4, hence 20000 bytes. DecodeImageInto reads the header again and arrives at the same
    // size.
    image.channels = channels == 0 ? info.channels : channels;
    image.pixels.resize(detail::PixelBytes(info.width, info.height, image.channels));
    DecodeImageInto(bytes, image.channels, image.pixels, false);
    return image;
}

void DecodeImageInto(std::span<const std::uint8_t> bytes, int channels, std::span<std::uint8_t> out,
                     bool flipVertically) {
    CheckDecodeChannels(channels);
    ImageInfo info = ReadImageInfo(bytes);
    if (channels == 0) channels = info.channels;
    const std::size_t size = detail::PixelBytes(info.width, info.height, channels);
    if (out.size() < size) {
        throw std::invalid_argument("Decode buffer of " + std::to_string(out.size()) +
                                    " bytes is too small for " + std::to_string(size));
    }
    // Cuts a larger buffer down to the picture, so the codecs see exactly the bytes they fill and
    // the caller's remaining bytes are not handed on.
    out = out.first(size);
    // The JPEG codec takes the flip as an argument; the PNG one has no such option, so its rows
    // are swapped afterwards in place.
    if (info.type == ImageFileType::Jpeg) {
        detail::DecodeJpegInto(bytes, channels, out, flipVertically);
        return;
    }
    detail::DecodePngInto(bytes, channels, out);
    if (flipVertically) {
        FlipRows(out, static_cast<std::size_t>(info.width) * static_cast<std::size_t>(channels),
                 info.height);
    }
}

DecodedImage16 DecodePng16(std::span<const std::uint8_t> bytes) {
    // Bytes of no known type have already thrown inside RequireKnownType with their own message,
    // so this one is met by JPEG files.
    if (RequireKnownType(bytes) != ImageFileType::Png) {
        throw ImageError("16-bit samples come from PNG files only");
    }
    return detail::DecodePngGrey16(bytes);
}

std::vector<std::uint8_t> EncodePng(const std::uint8_t* pixels, int width, int height, int channels,
                                    int compressionLevel) {
    CheckEncodeArguments(pixels, width, height, channels, {1, 2, 3, 4});
    CheckCompressionLevel(compressionLevel);
    return detail::EncodePngImage(pixels, width, height, channels, 8, compressionLevel);
}

std::vector<std::uint8_t> EncodePngBottomRowFirst(const std::uint8_t* pixels, int width, int height, int channels,
                                                  int compressionLevel) {
    CheckEncodeArguments(pixels, width, height, channels, {1, 2, 3, 4});
    CheckCompressionLevel(compressionLevel);
    // The final `true` tells the codec that the rows start at the bottom; everything else matches
    // EncodePng.
    return detail::EncodePngImage(pixels, width, height, channels, 8, compressionLevel, true);
}

std::vector<std::uint8_t> EncodePng16(const std::uint16_t* grey, int width, int height,
                                      int compressionLevel) {
    // The channel count is fixed at 1, so this call really tests the size and the pointer. The
    // samples go on as an untyped pointer, and the bit depth of 16 below tells the codec how to
    // read them.
    CheckEncodeArguments(grey, width, height, 1, {1});
    CheckCompressionLevel(compressionLevel);
    return detail::EncodePngImage(grey, width, height, 1, 16, compressionLevel);
}

std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* pixels, int width, int height, int channels,
                                     int quality, int restartRows) {
    CheckEncodeArguments(pixels, width, height, channels, {1, 3, 4});
    if (quality < 1 || quality > 100) {
        throw std::invalid_argument("JPEG quality runs from 1 to 100, not " + std::to_string(quality));
    }
    // 0 is valid and is the default, meaning no restart markers. The unit is rows of blocks, not
    // pixel rows: 4 in a colour picture spans 64 pixel rows.
    if (restartRows < 0 || restartRows > 65535) {
        throw std::invalid_argument("JPEG restart rows run from 0 to 65535, not " + std::to_string(restartRows));
    }
    return detail::EncodeJpegImage(pixels, width, height, channels, quality, restartRows);
}

}  // namespace engine
