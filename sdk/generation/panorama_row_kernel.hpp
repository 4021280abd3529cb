#pragma once
// The sampling kernel of the CPU cube-map conversion: one face row at a time, bilinear, from
// integer taps worked out once per face size and panorama size (see PanoramicToCubemap).
//
// A texel's taps are the panorama row of its upper neighbours (as the pixel index of that row's
// first column), the column of its left neighbours and two weights: the right-hand column's share
// in 1/255 steps (the left one gets the rest of 255) and the lower row's share in 1/16384 steps.
// The four neighbours are blended across first (8-bit weights, so both neighbours of a row are
// multiplied and added in one step) and then down (14-bit weights); the result stays within
// 1/2 level of exact arithmetic before the final rounding, which keeps the conversion within one
// level of a float reference (and, through the steeper gamma-to-linear curve, within two).

#include <cstddef>
#include <cstdint>

namespace vellacor::panorama_kernel {

// Horizontal weights: the left and right columns' shares add up to this.
inline constexpr int kColumnWeightSum = 255;
// Vertical weights: the upper and lower rows' shares add up to this.
inline constexpr int kRowWeightOne = 1 << 14;

// The panorama as the kernel reads it; rows bottom first as in the texture.
struct PanoramaPixels {
    const std::uint8_t* pixels;
    int width, height;
    int bytesPerPixel;  // 4 (RGBA32) or 3 (RGB24, alpha comes out opaque)
};

// The taps of one face row of `count` texels. A texel's weights are
// weights[x] | rowWeights[x] when `rowWeights` is set (the side faces keep the column and row
// halves apart), weights[x] alone otherwise: bits 0-7 the left column's share, 8-15 the right
// one's, 16-31 the lower row's. With `mirror` the row is `mirrorRow - row[x]` and the two row
// shares are swapped: the panorama turned upside down, as -Y is +Y turned about the horizon.
//
// The panorama is read eight bytes at a time from the left neighbour on: a texel whose right
// neighbour wraps around to column 0, or whose eight bytes would reach past the panorama's end,
// must be given a stand-in column (0 does) and then be redone with BlendTexel.
struct RowTaps {
    const std::int32_t* row;
    const std::int32_t* column;
    const std::int32_t* weights;
    const std::int32_t* rowWeights;
    bool mirror;
    std::int32_t mirrorRow;
    int count;
};

// The upper tap row of the mirrored panorama for a row index `row`: mirrorRow - row.
inline std::int32_t MirrorRowOf(const PanoramaPixels& panorama) {
    return panorama.height > 1 ? (panorama.height - 2) * panorama.width : 0;
}

// Whether the eight-byte reads of BlendRow are safe for a left neighbour at pixel `index` (not in
// the last column): for RGB24 the reads of the lower row may reach past the panorama's end.
bool CanReadPairAt(const PanoramaPixels& panorama, std::int64_t index);

// Writes `taps.count` RGBA texels to `out`. `linear` turns the blended colour from gamma to
// linear space (alpha stays as it is).
void BlendRow(const PanoramaPixels& panorama, const RowTaps& taps, bool linear, std::uint8_t* out);

// One texel with the same arithmetic as BlendRow, wrapping around to column 0 after the last
// column; for the texels BlendRow cannot read.
std::uint32_t BlendTexel(const PanoramaPixels& panorama, std::int32_t row, std::int32_t column, std::int32_t weights,
                         bool mirror, std::int32_t mirrorRow, bool linear);

}  // namespace vellacor::panorama_kernel
