#pragma once
// Image decoding and encoding for panoramas, depth maps, thumbnails and cube faces: JPEG through
// libjpeg-turbo and PNG through libspng, 8 bits per channel (plus 16-bit grey PNG for depth maps).
// Decoders never trust the file: corrupt, truncated, oversized or unsupported bytes give an
// ImageError, and every read stays inside the given span. Any JPEG warning from the decoder
// (premature end of data, corrupt entropy data) counts as corruption: a damaged picture is
// reported, not shown with a grey band. Not a general imaging library: no colour management,
// no EXIF orientation, no animation.

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

enum class ImageFileType { Unknown, Jpeg, Png };

// By the file's signature only; says nothing about whether the rest is sound.
ImageFileType DetectImageType(std::span<const std::uint8_t> bytes);

// The largest picture the decoders accept: each side at most kMaxImageDimension pixels and at
// most kMaxImagePixels pixels in all (a 16384 x 16384 picture is still fine). Larger headers are
// refused before anything is allocated.
inline constexpr int kMaxImageDimension = 32768;
inline constexpr std::uint64_t kMaxImagePixels = 16384ull * 16384ull;

// Pixels decoded from a file.
struct DecodedImage {
    int width = 0;
    int height = 0;
    int channels = 0;                  // 1, 3 or 4
    std::vector<std::uint8_t> pixels;  // row-major, top row first, tightly packed
};

// What a file holds, read from its header alone.
struct ImageInfo {
    int width = 0;
    int height = 0;
    int channels = 0;  // what channels = 0 decodes to: 3 (no alpha) or 4 (alpha or transparency)
    ImageFileType type = ImageFileType::Unknown;
};

// `channels`: 0 keeps the file's colours as 3 (grey or colour without alpha) or 4 (with alpha or a
// transparency chunk), so callers meet only 3 or 4; 3 forces RGB, 4 forces RGBA (alpha 255 where
// the file has none), 1 gives grey (colour files by their luma). 16-bit PNGs are reduced to
// 8 bits. Throws ImageError; throws std::invalid_argument for any other `channels`.
DecodedImage DecodeImage(std::span<const std::uint8_t> bytes, int channels = 0);
// Throws ImageError when the header is not sound or the size is beyond the limits above.
ImageInfo ReadImageInfo(std::span<const std::uint8_t> bytes);
// Decodes straight into `out`, which must hold at least width * height * channels bytes (size it
// with ReadImageInfo; `channels` 0 means ImageInfo::channels). `flipVertically` puts the bottom
// row first, as textures that start at the bottom want it. Throws std::invalid_argument when
// `out` is too small.
void DecodeImageInto(std::span<const std::uint8_t> bytes, int channels, std::span<std::uint8_t> out,
                     bool flipVertically = false);

// 16-bit grey samples decoded from a PNG (depth maps).
struct DecodedImage16 {
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> pixels;  // row-major, top row first
};
// A 16-bit grey PNG gives its samples as they are; any other PNG gives its first channel (grey or
// red) widened to 16 bits (v * 257). JPEG is refused with ImageError.
DecodedImage16 DecodePng16(std::span<const std::uint8_t> bytes);

// PNG of 8-bit samples: 1 (grey), 2 (grey + alpha), 3 (RGB) or 4 (RGBA) channels, rows tightly
// packed, top row first. `compressionLevel` is zlib's 0 (stored) to 9 (smallest), 6 being zlib's
// default. On noisy pictures the row filtering costs as much as the compression, so lower levels
// gain little there (about 10 % at level 1 for 3 % more bytes on a 2048 x 2048 face).
// Throws std::invalid_argument for bad arguments, ImageError if the encoder fails.
inline constexpr int kDefaultPngCompression = 6;
std::vector<std::uint8_t> EncodePng(const std::uint8_t* pixels, int width, int height, int channels,
                                    int compressionLevel = kDefaultPngCompression);
// The same file from pixels stored bottom row first (a texture's layout), without a flipped copy.
std::vector<std::uint8_t> EncodePngBottomRowFirst(const std::uint8_t* pixels, int width, int height, int channels,
                                                  int compressionLevel = kDefaultPngCompression);
// PNG of 16-bit grey samples (native byte order in memory; big-endian in the file).
std::vector<std::uint8_t> EncodePng16(const std::uint16_t* grey, int width, int height,
                                      int compressionLevel = kDefaultPngCompression);
// Baseline JPEG with 4:2:0 chroma subsampling (grey files for 1 channel). 4 channels: the alpha
// is dropped. `quality` 1..100. `restartRows` > 0 writes a restart marker every that many rows of
// blocks (16 pixel rows in colour, 8 in grey): still a standard file, a few bytes larger, that
// JpegBandDecoder decodes in parallel bands.
std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* pixels, int width, int height, int channels,
                                     int quality = 90, int restartRows = 0);

}  // namespace engine
