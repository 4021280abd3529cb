#pragma once
// The sampling kernel of the CPU cube-map conversion: one face row at a time, bilinear, from
// integer taps worked out once per face size and panorama size (see PanoramicToCubemap).
//
// A texel's taps are the panorama row of its upper neighbours, the column of its left neighbours
// (rows and columns below 65536) and two weights: the right-hand column's share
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

// The taps of one face row of `count` texels, in one of two layouts. A tap row is packed as
// y | x << 16 (y the upper tap row, x the left column) and a texel's weights as bits 0-7 the left
// column's share, 8-15 the right one's, 16-31 the lower row's.
//   - `texels` set: per texel the pair (tap row and column, weights); with `mirror` the row is
//     mirrorRow - y and the two row shares are swapped: the panorama turned upside down, as -Y
//     is +Y turned about the horizon.
//   - otherwise, as the side faces share their rows: per texel `rows` (y | lower row's share
//     << 16), `columns` (x) and `columnWeights`.
//
// The panorama is read eight bytes at a time from the left neighbour on: a texel whose right
// neighbour wraps around to column 0, or whose eight bytes would reach past the panorama's end,
// must be given a stand-in column (0 does) and then be redone with BlendTexel.
struct RowTaps {
    const std::int32_t* texels;
    const std::int32_t* rows;
    const std::int32_t* columns;
    const std::int32_t* columnWeights;
    bool mirror;
    int mirrorRow;
    int count;
};

// The tap row of the mirrored panorama for a tap row y: MirrorRowOf() - y.
inline int MirrorRowOf(const PanoramaPixels& panorama) { return panorama.height > 1 ? panorama.height - 2 : 0; }

// Whether the eight-byte reads of BlendRow are safe for a left neighbour at (column, row) (not
// in the last column): for RGB24 the reads of the lower row may reach past the panorama's end.
bool CanReadPairAt(const PanoramaPixels& panorama, int row, int column);

// The instruction sets the row is compiled for; all give the same bytes.
enum class RowCode { Portable, Ssse3, Avx2 };
bool Supports(RowCode code);
// The fastest one the machine runs (AVX2 where it can, then SSSE3, then plain C++).
RowCode BestRowCode();

// Writes `taps.count` RGBA texels to `out`. `linear` turns the blended colour from gamma to
// linear space (alpha stays as it is). `code` must be supported.
void BlendRow(const PanoramaPixels& panorama, const RowTaps& taps, bool linear, std::uint8_t* out,
              RowCode code = BestRowCode());

// One texel with the same arithmetic as BlendRow, wrapping around to column 0 after the last
// column; for the texels BlendRow cannot read.
// `row` is the tap row before any mirroring.
std::uint32_t BlendTexel(const PanoramaPixels& panorama, int row, int column, std::int32_t weights, bool mirror,
                         int mirrorRow, bool linear);

}  // namespace vellacor::panorama_kernel
