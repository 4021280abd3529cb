/*
 * Reads, decodes and encodes PNG images in memory with libspng. Both decoding functions and the
 * info reader start at OpenDecoder, which sets limits, reads the header and checks the size, and
 * then Decode converts to a pixel format and fills the caller's buffer. Grey output has extra
 * paths, because libspng converts to grey from some kinds of file but not from others. Encoding
 * builds a header, writes the rows in either order and copies out the finished file.
 */
#include "engine/io/detail/png_codec.hpp"

#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine/io/detail/image_limits.hpp"
#include "engine/io/io_error.hpp"

namespace engine::detail {
namespace {

struct ContextDeleter {
    void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextDeleter>;

// Chunk limits: no single chunk above 64 MiB and at most 64 MiB of ancillary chunks kept, so that
// a header claiming a gigantic text or profile chunk is refused instead of allocated.
constexpr std::size_t kMaxChunkBytes = 64u << 20;
constexpr std::size_t kMaxChunkCacheBytes = 64u << 20;

[[noreturn]] void Fail(const char* what, int error) {
    throw ImageError(std::string(what) + ": " + spng_strerror(error));
}

// Holds libspng's state together with what OpenDecoder learned from the header. The context reads
// from the caller's bytes, which must outlive it.
struct Decoder {
    Context context;
    spng_ihdr header{};
    // True for a file with an alpha channel and also for one that marks transparency in a tRNS
    // chunk.
    bool hasAlpha = false;
};

// The limits are set before the data is handed over, because libspng starts parsing with the first
// query, spng_get_ihdr, and they must already apply then.
Decoder OpenDecoder(std::span<const std::uint8_t> bytes) {
    Decoder decoder{Context(spng_ctx_new(0))};
    spng_ctx* context = decoder.context.get();
    if (!context) throw ImageError("PNG decoder unavailable");
    if (int error = spng_set_image_limits(context, kMaxImageDimension, kMaxImageDimension)) {
        Fail("PNG decoder set-up failed", error);
    }
    if (int error = spng_set_chunk_limits(context, kMaxChunkBytes, kMaxChunkCacheBytes)) {
        Fail("PNG decoder set-up failed", error);
    }
    if (int error = spng_set_png_buffer(context, bytes.data(), bytes.size())) {
        Fail("Not a readable PNG", error);
    }
    if (int error = spng_get_ihdr(context, &decoder.header)) Fail("Not a readable PNG", error);
    // Comes before the callers turn the header's size into an int or allocate pixels from it.
    CheckImageSize(decoder.header.width, decoder.header.height, "PNG");
    spng_trns transparency{};
    int error = spng_get_trns(context, &transparency);
    // SPNG_ECHUNKAVAIL says that the file has no tRNS chunk, which is normal. Other errors mean
    // that the chunks before the pixels could not be read.
    if (error != 0 && error != SPNG_ECHUNKAVAIL) Fail("Not a readable PNG", error);
    decoder.hasAlpha = error == 0 ||
                       decoder.header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                       decoder.header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    return decoder;
}

// Decodes the whole picture in one call; a Decoder serves for one such decode.
void Decode(Decoder& decoder, int format, std::span<std::uint8_t> out) {
    spng_ctx* context = decoder.context.get();
    std::size_t size = 0;
    if (int error = spng_decoded_image_size(context, format, &size)) {
        Fail("PNG could not be decoded", error);
    }
    // The size depends on the format asked for, so it is compared with the real buffer before
    // libspng writes to it.
    if (size > out.size()) throw ImageError("PNG decodes to more bytes than its header says");
    // Transparency from a tRNS chunk needs an alpha channel to go to. For the formats without one
    // the flag is left out, and transparent pixels keep their stored colour.
    int flags = (format == SPNG_FMT_RGBA8 || format == SPNG_FMT_RGBA16) ? SPNG_DECODE_TRNS : 0;
    if (int error = spng_decode_image(context, out.data(), size, format, flags)) {
        Fail("PNG could not be decoded", error);
    }
}

}  // namespace

// The count is 4 or 3, so a grey file without transparency is reported as 3.
ImageInfo ReadPngInfo(std::span<const std::uint8_t> bytes) {
    Decoder decoder = OpenDecoder(bytes);
    return {static_cast<int>(decoder.header.width), static_cast<int>(decoder.header.height),
            decoder.hasAlpha ? 4 : 3, ImageFileType::Png};
}

// `out` needs width * height * channels bytes. A channel count other than 3 or 4 is treated as
// grey.
void DecodePngInto(std::span<const std::uint8_t> bytes, int channels, std::span<std::uint8_t> out) {
    Decoder decoder = OpenDecoder(bytes);
    const auto width = static_cast<int>(decoder.header.width);
    const auto height = static_cast<int>(decoder.header.height);
    if (channels == 3) return Decode(decoder, SPNG_FMT_RGB8, out);
    if (channels == 4) return Decode(decoder, SPNG_FMT_RGBA8, out);
    // Grey: libspng gives G8 only for grey files of up to 8 bits; anything else goes through RGB.
    if (decoder.header.color_type == SPNG_COLOR_TYPE_GRAYSCALE && decoder.header.bit_depth <= 8) {
        return Decode(decoder, SPNG_FMT_G8, out);
    }
    // The temporary picture holds three bytes per pixel. ReduceToGrey works inside it, and the
    // grey values are then taken from its front, one per pixel.
    std::vector<std::uint8_t> rgb(PixelBytes(width, height, 3));
    Decode(decoder, SPNG_FMT_RGB8, rgb);
    ReduceToGrey(rgb, PixelBytes(width, height, 1), 3);
    std::copy_n(rgb.begin(), PixelBytes(width, height, 1), out.begin());
}

// Gives one 16-bit sample per pixel for any kind of PNG. 16-bit grey files are decoded directly
// and keep their exact values; the rest go through RGBA, from which the first channel is taken.
DecodedImage16 DecodePngGrey16(std::span<const std::uint8_t> bytes) {
    Decoder decoder = OpenDecoder(bytes);
    DecodedImage16 image;
    image.width = static_cast<int>(decoder.header.width);
    image.height = static_cast<int>(decoder.header.height);
    const std::size_t count = PixelBytes(image.width, image.height, 1);
    image.pixels.resize(count);
    // Decode works on bytes; this shows it the same memory, with the length counted in bytes.
    auto asBytes = [](std::span<std::uint16_t> samples) {
        return std::span(reinterpret_cast<std::uint8_t*>(samples.data()), samples.size_bytes());
    };
    if (decoder.header.color_type == SPNG_COLOR_TYPE_GRAYSCALE && decoder.header.bit_depth == 16) {
        Decode(decoder, SPNG_FMT_PNG, asBytes(image.pixels));  // host byte order
        return image;
    }
    if (decoder.header.bit_depth == 16) {
        std::vector<std::uint16_t> rgba(count * 4);
        Decode(decoder, SPNG_FMT_RGBA16, asBytes(rgba));
        // The first of four samples is red. For grey with alpha, red, green and blue are equal, so
        // it is the grey value; for a colour file it is the red channel alone, not a brightness.
        for (std::size_t i = 0; i < count; ++i) image.pixels[i] = rgba[i * 4];
        return image;
    }
    std::vector<std::uint8_t> rgba(count * 4);
    Decode(decoder, SPNG_FMT_RGBA8, rgba);
    for (std::size_t i = 0; i < count; ++i) {
        // 257 spreads 8 bits over the full 16-bit range: 0 stays 0, 128 becomes 32896 and 255
        // becomes 65535. A factor of 256 would stop at 65280.
        image.pixels[i] = static_cast<std::uint16_t>(rgba[i * 4] * 257u);
    }
    return image;
}

// `channels` must be 1 to 4, as it indexes the table of colour types, and bitDepth 8 or 16, as the
// size is worked out in whole bytes per sample. 16-bit samples are passed in host byte order.
std::vector<std::uint8_t> EncodePngImage(const void* pixels, int width, int height, int channels,
                                         int bitDepth, int compressionLevel, bool bottomRowFirst) {
    Context context(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!context) throw ImageError("PNG encoder unavailable");
    if (int error = spng_set_option(context.get(), SPNG_ENCODE_TO_BUFFER, 1)) {
        Fail("PNG encoder set-up failed", error);
    }
    if (int error = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, compressionLevel)) {
        Fail("PNG encoder set-up failed", error);
    }
    // Indexed by channel count; entry 0 just fills the place before the first valid count.
    static constexpr std::uint8_t kColourTypes[] = {
        0, SPNG_COLOR_TYPE_GRAYSCALE, SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, SPNG_COLOR_TYPE_TRUECOLOR,
        SPNG_COLOR_TYPE_TRUECOLOR_ALPHA};
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(width);
    header.height = static_cast<std::uint32_t>(height);
    header.bit_depth = static_cast<std::uint8_t>(bitDepth);
    header.color_type = kColourTypes[channels];
    if (int error = spng_set_ihdr(context.get(), &header)) Fail("PNG could not be encoded", error);
    // 100 x 50 pixels with 4 channels of 16 bits take 20000 * 2 = 40000 bytes.
    const std::size_t size = PixelBytes(width, height, channels) * static_cast<std::size_t>(bitDepth / 8);
    // SPNG_FMT_PNG: samples in the file's layout, 16-bit ones in host byte order.
    if (!bottomRowFirst) {
        if (int error = spng_encode_image(context.get(), pixels, size, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE)) {
            Fail("PNG could not be encoded", error);
        }
    } else {
        // Row by row from the last one: the file's top row is the store's bottom one.
        if (int error = spng_encode_image(context.get(), nullptr, 0, SPNG_FMT_PNG,
                                          SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE)) {
            Fail("PNG could not be encoded", error);
        }
        const std::size_t row = size / static_cast<std::size_t>(height);
        const auto* bytes = static_cast<const std::uint8_t*>(pixels);
        // `y` is signed so that the loop can end below 0.
        for (int y = height - 1; y >= 0; --y) {
            int error = spng_encode_row(context.get(), bytes + static_cast<std::size_t>(y) * row, row);
            // libspng answers the last row with SPNG_EOI, which here means success and must be
            // tested before the general error check.
            if (error == SPNG_EOI) break;
            if (error) Fail("PNG could not be encoded", error);
        }
    }
    std::size_t length = 0;
    int error = 0;
    // The buffer passes to the caller, who must release it with free; the context does not do so
    // once it has been handed out.
    std::unique_ptr<void, decltype(&std::free)> buffer(
        spng_get_png_buffer(context.get(), &length, &error), &std::free);
    if (!buffer) Fail("PNG could not be encoded", error);
    const auto* begin = static_cast<const std::uint8_t*>(buffer.get());
    return std::vector<std::uint8_t>(begin, begin + length);
}

}  // namespace engine::detail
