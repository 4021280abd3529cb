/*
 * Blends panorama pixels into four-byte output pixels, each from a pair of neighbours in one row
 * and a pair in the next. BlendRow dispatches on the row code: the portable loop goes texel by
 * texel, while PickRow chooses a vector row built for the pixel size, colour space and tap layout,
 * whose leftover texels return to the portable loop. Vector rows load eight bytes per pair, and
 * CanReadPairAt tells which taps leave room for that. BlendTexel blends a single texel and wraps
 * the last column to the first, which the rows do not do.
 */
#include "sdk/generation/panorama_row_kernel.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
// The AVX2 and SSSE3 rows are compiled beside the portable one and chosen at run time.
#define VELLACOR_AVX2_ROW 1
#include <immintrin.h>
#endif

#include "engine/render/color.hpp"

namespace vellacor::panorama_kernel {
namespace {

// In linear colour space the blend is kept to 1/16 of a level for the gamma-to-linear table, so
// that the table adds no error of its own where the curve is steep.
constexpr int kLinearSteps = 16;
// The extra entry is the end point: 255 * 16 + 1 = 4081 entries, with index 4080 standing for
// level 255.
constexpr int kLinearEntries = 255 * kLinearSteps + 1;

const std::array<std::uint8_t, kLinearEntries>& LinearTable() {
    // Built once on first use; initialization of a local static makes other threads wait until the
    // table is complete.
    static const auto table = [] {
        std::array<std::uint8_t, kLinearEntries> t{};
        for (int i = 0; i < kLinearEntries; ++i) {
            t[std::size_t(i)] = engine::ToByte(engine::GammaToLinearSpace(float(i) / float(255 * kLinearSteps)));
        }
        return t;
    }();
    return table;
}

// The blend works on levels less 128 (signed bytes), so that the 8-bit weights can go up to 255:
// a row sum w0 (p0 - 128) + w1 (p1 - 128) is 255 (level - 128) and fits 16 bits. The vertical step
// halves it (14-bit weights through a rounding high multiply), leaving 127.5 (level - 128).
// Back to levels: x 257 / 32768 = / 127.5 (to within 2e-5); to 1/16 levels: x 4112 / 32768.
constexpr int kToLevel = 257;
// Sixteen times kToLevel. Level 200 with full weights blends to 72 * 127.5 = 9180; times 257 this
// rounds to 72, and 72 + 128 = 200. Times 4112 it rounds to 1152, and 1152 + 128 * 16 = 3200, the
// table index of level 200.
constexpr int kToLinearStep = 4112;

// _mm_mulhrs_epi16 on one value.
inline int MulHrs(int a, int b) { return (a * b + (1 << 14)) >> 15; }

// Three-channel pixels start with alpha 255, and a fourth channel skips the table, since alpha is
// not gamma coded. The table index is not clamped: it relies on column weights that sum to 255 and
// row weights that sum to kRowWeightOne, which keep it within 0 to 4080.
inline std::uint32_t Pack(const int* blended, int channels, bool linear, const std::uint8_t* table) {
    std::uint32_t pixel = channels == 3 ? 0xFF000000u : 0u;
    for (int c = 0; c < channels; ++c) {
        int value = c < 3 && linear ? table[MulHrs(blended[c], kToLinearStep) + 128 * kLinearSteps]
                                    : std::clamp(MulHrs(blended[c], kToLevel) + 128, 0, 255);
        pixel |= std::uint32_t(value) << (8 * c);
    }
    return pixel;
}

// One texel from the byte offsets of its upper left neighbour and of the right neighbour relative
// to it.
inline std::uint32_t Texel(const PanoramaPixels& p, std::size_t upperLeft, std::ptrdiff_t right, std::size_t rowBytes,
                           std::int32_t weights, bool mirror, bool linear, const std::uint8_t* table) {
    const std::uint8_t* upper = p.pixels + upperLeft;
    // For a panorama of one row rowBytes is 0, so both rows are the same one.
    const std::uint8_t* lower = upper + rowBytes;
    // Packed weights: the left share in bits 0 to 7, the right share in bits 8 to 15, the lower
    // row's share in the upper 16 bits. The upper row's share is the remainder, so the two cannot
    // drift apart.
    int w0 = weights & 0xFF, w1 = weights >> 8 & 0xFF;
    int f1 = weights >> 16 & 0xFFFF, f0 = kRowWeightOne - f1;
    // Upside down, the pair's order reverses: with mirrorRow 6, rows 2 and 3 become the pair 4 and
    // 5, where row 5 stands for row 2. The rows are still read top to bottom, so the shares change
    // places instead.
    if (mirror) std::swap(f0, f1);
    int blended[4];
    for (int c = 0; c < p.bytesPerPixel; ++c) {
        int top = w0 * (upper[c] - 128) + w1 * (upper[right + c] - 128);
        int bottom = w0 * (lower[c] - 128) + w1 * (lower[right + c] - 128);
        // Each product is rounded on its own before the sum, as in the vector rows; rounding the
        // sum once could differ from them by a step.
        blended[c] = MulHrs(top, f0) + MulHrs(bottom, f1);
    }
    return Pack(blended, p.bytesPerPixel, linear, table);
}

// The distance to the row below, or 0 when there is none, which keeps a panorama of one row from
// being read past its end.
std::size_t RowBytes(const PanoramaPixels& p) {
    return p.height > 1 ? std::size_t(p.width) * std::size_t(p.bytesPerPixel) : 0;
}

inline std::size_t PixelOffset(const PanoramaPixels& p, int row, int column) {
    // Widened before multiplying, so that the offset of a large panorama does not overflow int.
    return (std::size_t(row) * std::size_t(p.width) + std::size_t(column)) * std::size_t(p.bytesPerPixel);
}

// Tap row, column and weights of texel x of a row.
struct Taps {
    int row, column;
    // Column shares in the low 16 bits and the lower row's share in the high 16 bits, whichever
    // layout they came from.
    std::int32_t weights;
};
// Brings both layouts to one form. With texels set, two values per texel hold (taps, weights),
// where taps 0x00050002 mean row 2, column 5. Otherwise three parallel arrays hold the row, the
// column and the column weights.
inline Taps TapsAt(const RowTaps& t, int x) {
    if (t.texels) {
        std::int32_t packed = t.texels[2 * x];
        int row = packed & 0xFFFF;
        // The unsigned cast keeps a column of 32768 or more from coming out negative.
        return {t.mirror ? t.mirrorRow - row : row, int(std::uint32_t(packed) >> 16), t.texels[2 * x + 1]};
    }
    // The upper half of a rows entry is the lower row's share. It is merged by OR, so the upper
    // half of the column weights has to be zero.
    return {t.rows[x] & 0xFFFF, t.columns[x], t.columnWeights[x] | (t.rows[x] & ~0xFFFF)};
}

// The right neighbour is taken to be the next pixel in memory, so a tap in the last column does
// not wrap here.
void BlendRowPortable(const PanoramaPixels& p, const RowTaps& t, bool linear, std::uint8_t* out) {
    const std::uint8_t* table = LinearTable().data();
    const std::size_t rowBytes = RowBytes(p);
    for (int x = 0; x < t.count; ++x) {
        Taps taps = TapsAt(t, x);
        std::uint32_t pixel = Texel(p, PixelOffset(p, taps.row, taps.column), p.bytesPerPixel, rowBytes, taps.weights,
                                    t.mirror, linear, table);
        // Copied by bytes, so the output needs no particular alignment.
        std::memcpy(out + std::size_t(x) * 4, &pixel, 4);
    }
}

#if defined(VELLACOR_AVX2_ROW)
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// Two eight-byte reads into one 128-bit half (SSE2, inlined into both vector rows).
inline __m128i LoadPairs(const std::uint8_t* a, const std::uint8_t* b) {
    // Eight bytes cover a pair of either pixel size: 8 are used at four bytes a pixel, 6 at three.
    // Neither address needs to be aligned.
    __m128i low = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(a));
    return _mm_castpd_si128(_mm_loadh_pd(_mm_castsi128_pd(low), reinterpret_cast<const double*>(b)));
}

// Texel taps as the kernel's two layouts give them (see RowTaps).
enum class Layout { Sides, Texels, MirroredTexels };

// Four texels per step, one 64-bit quarter each: texels 0 and 1 in the lower 128-bit lane, 2 and
// 3 in the upper one (the in-lane byte shuffles need it so). Per row of a texel's neighbours, one
// multiply-add of the (left, right) byte pairs with the column weights; down, two rounding high
// multiplies with the row weights.
template <int Bpp, bool Linear, Layout L>
__attribute__((target("avx2"))) void BlendRowAvx2(const PanoramaPixels& p, const RowTaps& t, std::uint8_t* out) {
    // A compile-time constant, so that the loop below carries no branch for mirroring.
    constexpr bool Mirror = L == Layout::MirroredTexels;
    const std::uint8_t* upper = p.pixels;
    const std::uint8_t* lower = p.pixels + RowBytes(p);
    // (left, right) byte pairs of each channel for the multiply-add; RGB24's missing alpha reads
    // as level 0 and is set to opaque at the end.
    const __m256i interleave = Bpp == 4 ? _mm256_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15, 0, 4, 1,
                                                           5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15)
                                        : _mm256_setr_epi8(0, 3, 1, 4, 2, 5, -128, -128, 8, 11, 9, 12, 10, 13, -128,
                                                           -128, 0, 3, 1, 4, 2, 5, -128, -128, 8, 11, 9, 12, 10, 13,
                                                           -128, -128);
    // Weights of texels 0 and 1 (2 and 3 in the upper lane) spread over their four channels: in
    // dwords 0 and 1 of each lane for the side faces, 1 and 3 for the (taps, weights) pairs.
    constexpr int a = L == Layout::Sides ? 0 : 4, b = L == Layout::Sides ? 4 : 12;
    // Repeats the (left, right) weight bytes of a texel four times, once for each channel, to line
    // up with the interleaved pixel pairs.
    const __m256i columnShares = _mm256_setr_epi8(a, a + 1, a, a + 1, a, a + 1, a, a + 1, b, b + 1, b, b + 1, b, b + 1,
                                                  b, b + 1, a, a + 1, a, a + 1, a, a + 1, a, a + 1, b, b + 1, b, b + 1,
                                                  b, b + 1, b, b + 1);
    // The same spread for bytes 2 and 3 of the weights, the 16-bit share of the lower row.
    const __m256i rowShares = _mm256_setr_epi8(a + 2, a + 3, a + 2, a + 3, a + 2, a + 3, a + 2, a + 3, b + 2, b + 3,
                                               b + 2, b + 3, b + 2, b + 3, b + 2, b + 3, a + 2, a + 3, a + 2, a + 3,
                                               a + 2, a + 3, a + 2, a + 3, b + 2, b + 3, b + 2, b + 3, b + 2, b + 3,
                                               b + 2, b + 3);
    // Flipping the top bit of a byte subtracts 128 on the way in and adds it back on the way out.
    const __m256i signFlip = _mm256_set1_epi8(-128);
    const __m256i rowOne = _mm256_set1_epi16(kRowWeightOne);
    // Keeps the row share in the upper half of a rows entry and drops the row number below it.
    const __m256i rowHalf = _mm256_set1_epi32(int(0xFFFF0000u));
    const __m256i opaque = _mm256_set1_epi32(Bpp == 3 ? int(0xFF000000u) : 0);
    const std::uint8_t* table = LinearTable().data();
    // Faces are written once and not read here: streamed past the caches, which are better spent
    // on the panorama.
    const bool stream = (reinterpret_cast<std::uintptr_t>(out) & 15) == 0;
    const std::int32_t* texels = t.texels;
    const std::int32_t* rows = t.rows;
    const std::int32_t* columns = t.columns;
    const std::int32_t* columnWeights = t.columnWeights;
    const int mirrorRow = t.mirrorRow;
    const std::size_t width = std::size_t(p.width);
    const int count = t.count;
    int x = 0;
    for (; x + 4 <= count; x += 4) {
        __m256i w;
        if constexpr (L == Layout::Sides) {
            __m128i w4 = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(columnWeights + x)),
                                      _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + x)),
                                                    _mm256_castsi256_si128(rowHalf)));
            // Four weights fill one 128-bit half, but the shuffles cannot cross lanes. Selector
            // 0x50 takes the 64-bit quarters 0, 0, 1, 1, so each lane holds the weights of its own
            // two texels in dwords 0 and 1.
            w = _mm256_permute4x64_epi64(_mm256_castsi128_si256(w4), 0x50);  // texels 0 1 0 1 | 2 3 2 3
        } else {
            w = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(texels + 2 * x));  // (taps, weights) 0 1 | 2 3
        }
        // Eight-byte loads from scalar offsets: on the machines measured they beat a gather.
        std::size_t at[4];
        for (int k = 0; k < 4; ++k) {
            std::size_t row, column;
            if constexpr (L == Layout::Sides) {
                row = std::size_t(rows[x + k] & 0xFFFF);
                column = std::size_t(columns[x + k]);
            } else {
                std::uint32_t packed = std::uint32_t(texels[2 * (x + k)]);
                // Subtracted as int before widening; the result has to be a valid upper row, so no
                // tap row may exceed mirrorRow.
                row = Mirror ? std::size_t(mirrorRow - int(packed & 0xFFFF)) : std::size_t(packed & 0xFFFF);
                column = packed >> 16;
            }
            at[k] = (row * width + column) * Bpp;
        }
        // Texels 0 and 1 go to the lower lane, 2 and 3 to the upper one, matching the order of the
        // weights in w.
        __m256i top = _mm256_inserti128_si256(_mm256_castsi128_si256(LoadPairs(upper + at[0], upper + at[1])),
                                              LoadPairs(upper + at[2], upper + at[3]), 1);
        __m256i bottom = _mm256_inserti128_si256(_mm256_castsi128_si256(LoadPairs(lower + at[0], lower + at[1])),
                                                 LoadPairs(lower + at[2], lower + at[3]), 1);
        __m256i wx = _mm256_shuffle_epi8(w, columnShares);
        __m256i f1 = _mm256_shuffle_epi8(w, rowShares);
        __m256i f0 = _mm256_sub_epi16(rowOne, f1);
        // The same exchange of shares as in Texel, since a mirrored tap addresses the pair from
        // its other end.
        if constexpr (Mirror) std::swap(f0, f1);
        // The operand order matters: the first is taken as unsigned, so weights up to 255 fit, the
        // second as signed. With weights that sum to 255 the result lies between 255 * -128 =
        // -32640 and 255 * 127 = 32385, short of the 16-bit saturation.
        __m256i sumTop = _mm256_maddubs_epi16(wx, _mm256_xor_si256(_mm256_shuffle_epi8(top, interleave), signFlip));
        __m256i sumBottom =
            _mm256_maddubs_epi16(wx, _mm256_xor_si256(_mm256_shuffle_epi8(bottom, interleave), signFlip));
        // The row shares add up to kRowWeightOne, so the two halved products together stay near
        // 16320 at most and the addition cannot overflow.
        __m256i blended = _mm256_add_epi16(_mm256_mulhrs_epi16(sumTop, f0), _mm256_mulhrs_epi16(sumBottom, f1));
        if constexpr (Linear) {
            // The table lookups are scalar, so the vectors are spilled to aligned arrays: steps
            // index the table for the colours, and levels supply the alpha, which stays outside
            // the curve.
            alignas(32) std::int16_t steps[16], levels[16];
            _mm256_store_si256(reinterpret_cast<__m256i*>(steps),
                               _mm256_add_epi16(_mm256_mulhrs_epi16(blended, _mm256_set1_epi16(kToLinearStep)),
                                                _mm256_set1_epi16(128 * kLinearSteps)));
            _mm256_store_si256(reinterpret_cast<__m256i*>(levels),
                               _mm256_mulhrs_epi16(blended, _mm256_set1_epi16(kToLevel)));
            std::uint32_t pixels[4];
            for (int k = 0; k < 4; ++k) {
                // Each texel owns four consecutive 16-bit values, one per channel.
                const std::int16_t* s = steps + 4 * k;
                std::uint32_t alpha = Bpp == 4 ? std::uint32_t(levels[4 * k + 3] + 128) : 255u;
                pixels[k] = std::uint32_t(table[s[0]]) | std::uint32_t(table[s[1]]) << 8 |
                            std::uint32_t(table[s[2]]) << 16 | alpha << 24;
            }
            std::memcpy(out + std::size_t(x) * 4, pixels, 16);
        } else {
            __m256i levels = _mm256_mulhrs_epi16(blended, _mm256_set1_epi16(kToLevel));
            // Packing saturates to signed bytes, which does the work of the clamp in Pack, and the
            // flip then restores levels of 0 to 255. Both halves of a lane now hold the same two
            // pixels.
            levels = _mm256_xor_si256(_mm256_packs_epi16(levels, levels), signFlip);
            // The missing alpha came through as level 0, so OR sets it to 255 without touching the
            // colours.
            if constexpr (Bpp == 3) levels = _mm256_or_si256(levels, opaque);
            // Selector 0x08 brings quarters 0 and 2 together, the two pixels of each lane, giving
            // texels 0 to 3 in order.
            __m128i four = _mm256_castsi256_si128(_mm256_permute4x64_epi64(levels, 0x08));
            auto* to = reinterpret_cast<__m128i*>(out + std::size_t(x) * 4);
            // A streaming store of this size faults on an address that is not a multiple of 16.
            // Each step advances by 16 bytes, so the one test on the row's start holds for the
            // whole row.
            if (stream) {
                _mm_stream_si128(to, four);
            } else {
                _mm_storeu_si128(to, four);
            }
        }
    }
    // Up to three texels remain. A copy of the taps is moved forward by x, which is 2 * x values
    // in the paired layout, and keeps the mirror settings for the portable loop.
    if (x < count) {
        RowTaps rest = t;
        if (rest.texels) {
            rest.texels += 2 * x;
        } else {
            rest.rows += x;
            rest.columns += x;
            rest.columnWeights += x;
        }
        rest.count -= x;
        BlendRowPortable(p, rest, Linear, out + std::size_t(x) * 4);
    }
    // Streamed stores are weakly ordered; the fence makes them visible before any later store that
    // announces the finished row.
    if (stream) _mm_sfence();
}

bool HasSsse3() {
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// BlendRowAvx2 two texels at a time, for machines without AVX2: the same arithmetic.
template <int Bpp, bool Linear, Layout L>
__attribute__((target("ssse3"))) void BlendRowSsse3(const PanoramaPixels& p, const RowTaps& t, std::uint8_t* out) {
    // Follows BlendRowAvx2 step by step, so a change to the arithmetic of one has to be made in
    // the other. With a single 128-bit lane the permutes across lanes fall away.
    constexpr bool Mirror = L == Layout::MirroredTexels;
    const std::uint8_t* upper = p.pixels;
    const std::uint8_t* lower = p.pixels + RowBytes(p);
    const __m128i interleave = Bpp == 4 ? _mm_setr_epi8(0, 4, 1, 5, 2, 6, 3, 7, 8, 12, 9, 13, 10, 14, 11, 15)
                                        : _mm_setr_epi8(0, 3, 1, 4, 2, 5, -128, -128, 8, 11, 9, 12, 10, 13, -128, -128);
    // Offsets of the first and second texel's weights within w: dwords 0 and 1 in the side layout,
    // 1 and 3 in the paired one, where dwords 0 and 2 hold the taps.
    constexpr int a = L == Layout::Sides ? 0 : 4, b = L == Layout::Sides ? 4 : 12;
    const __m128i columnShares = _mm_setr_epi8(a, a + 1, a, a + 1, a, a + 1, a, a + 1, b, b + 1, b, b + 1, b, b + 1, b,
                                               b + 1);
    const __m128i rowShares = _mm_setr_epi8(a + 2, a + 3, a + 2, a + 3, a + 2, a + 3, a + 2, a + 3, b + 2, b + 3, b + 2,
                                            b + 3, b + 2, b + 3, b + 2, b + 3);
    const __m128i signFlip = _mm_set1_epi8(-128);
    const __m128i rowOne = _mm_set1_epi16(kRowWeightOne);
    const __m128i rowHalf = _mm_set1_epi32(int(0xFFFF0000u));
    const __m128i opaque = _mm_set1_epi32(Bpp == 3 ? int(0xFF000000u) : 0);
    const std::uint8_t* table = LinearTable().data();
    const std::int32_t* texels = t.texels;
    const std::int32_t* rows = t.rows;
    const std::int32_t* columns = t.columns;
    const std::int32_t* columnWeights = t.columnWeights;
    const int mirrorRow = t.mirrorRow;
    const std::size_t width = std::size_t(p.width);
    const int count = t.count;
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        __m128i w;
        if constexpr (L == Layout::Sides) {
            // Loads two values from each array and no more, so the last step does not read past
            // their ends.
            w = _mm_or_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(columnWeights + x)),
                             _mm_and_si128(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(rows + x)), rowHalf));
        } else {
            w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texels + 2 * x));
        }
        std::size_t at[2];
        for (int k = 0; k < 2; ++k) {
            std::size_t row, column;
            if constexpr (L == Layout::Sides) {
                row = std::size_t(rows[x + k] & 0xFFFF);
                column = std::size_t(columns[x + k]);
            } else {
                std::uint32_t packed = std::uint32_t(texels[2 * (x + k)]);
                row = Mirror ? std::size_t(mirrorRow - int(packed & 0xFFFF)) : std::size_t(packed & 0xFFFF);
                column = packed >> 16;
            }
            at[k] = (row * width + column) * Bpp;
        }
        __m128i top = LoadPairs(upper + at[0], upper + at[1]);
        __m128i bottom = LoadPairs(lower + at[0], lower + at[1]);
        __m128i wx = _mm_shuffle_epi8(w, columnShares);
        __m128i f1 = _mm_shuffle_epi8(w, rowShares);
        __m128i f0 = _mm_sub_epi16(rowOne, f1);
        if constexpr (Mirror) std::swap(f0, f1);
        // Weights first and flipped pixels second, because this instruction also takes its
        // operands as unsigned and signed.
        __m128i sumTop = _mm_maddubs_epi16(wx, _mm_xor_si128(_mm_shuffle_epi8(top, interleave), signFlip));
        __m128i sumBottom = _mm_maddubs_epi16(wx, _mm_xor_si128(_mm_shuffle_epi8(bottom, interleave), signFlip));
        __m128i blended = _mm_add_epi16(_mm_mulhrs_epi16(sumTop, f0), _mm_mulhrs_epi16(sumBottom, f1));
        if constexpr (Linear) {
            alignas(16) std::int16_t steps[8], levels[8];
            _mm_store_si128(reinterpret_cast<__m128i*>(steps),
                            _mm_add_epi16(_mm_mulhrs_epi16(blended, _mm_set1_epi16(kToLinearStep)),
                                          _mm_set1_epi16(128 * kLinearSteps)));
            _mm_store_si128(reinterpret_cast<__m128i*>(levels), _mm_mulhrs_epi16(blended, _mm_set1_epi16(kToLevel)));
            std::uint32_t pixels[2];
            for (int k = 0; k < 2; ++k) {
                const std::int16_t* s = steps + 4 * k;
                // The blended alpha is a level less 128, so adding 128 restores it; three-channel
                // pixels are opaque.
                std::uint32_t alpha = Bpp == 4 ? std::uint32_t(levels[4 * k + 3] + 128) : 255u;
                pixels[k] = std::uint32_t(table[s[0]]) | std::uint32_t(table[s[1]]) << 8 |
                            std::uint32_t(table[s[2]]) << 16 | alpha << 24;
            }
            std::memcpy(out + std::size_t(x) * 4, pixels, 8);
        } else {
            __m128i levels = _mm_mulhrs_epi16(blended, _mm_set1_epi16(kToLevel));
            levels = _mm_xor_si128(_mm_packs_epi16(levels, levels), signFlip);
            if constexpr (Bpp == 3) levels = _mm_or_si128(levels, opaque);
            // This store writes from a general register and has no alignment requirement, so no
            // second path for unaligned output is needed, unlike in the AVX2 row.
            _mm_stream_si64(reinterpret_cast<long long*>(out + std::size_t(x) * 4), _mm_cvtsi128_si64(levels));
        }
    }
    if (x < count) {
        RowTaps rest = t;
        if (rest.texels) {
            rest.texels += 2 * x;
        } else {
            rest.rows += x;
            rest.columns += x;
            rest.columnWeights += x;
        }
        rest.count -= x;
        BlendRowPortable(p, rest, Linear, out + std::size_t(x) * 4);
    }
    // Needed after the streamed stores above, for the same ordering as in BlendRowAvx2.
    _mm_sfence();
}

using RowFunction = void (*)(const PanoramaPixels&, const RowTaps&, std::uint8_t*);

// Turns the run-time layout into a template argument once per row, keeping the choice out of the
// texel loop. A null texels means the side layout, and mirror is consulted just for the paired
// one.
template <int Bpp, bool Linear>
RowFunction PickRow(const RowTaps& t, bool avx2) {
    if (avx2) {
        if (!t.texels) return BlendRowAvx2<Bpp, Linear, Layout::Sides>;
        return t.mirror ? BlendRowAvx2<Bpp, Linear, Layout::MirroredTexels> : BlendRowAvx2<Bpp, Linear, Layout::Texels>;
    }
    if (!t.texels) return BlendRowSsse3<Bpp, Linear, Layout::Sides>;
    return t.mirror ? BlendRowSsse3<Bpp, Linear, Layout::MirroredTexels> : BlendRowSsse3<Bpp, Linear, Layout::Texels>;
}
#endif
}  // namespace

// Tells whether the eight-byte loads of a vector row stay inside the pixel data. It judges memory
// alone: the last column of an earlier row can pass, although the next pixel then belongs to the
// following row.
bool CanReadPairAt(const PanoramaPixels& panorama, int row, int column) {
    // Judged for three bytes a pixel, which reads further past the pair than four.
    std::int64_t index = std::int64_t(row) * panorama.width + column;
    std::int64_t total = std::int64_t(panorama.width) * panorama.height * 3;
    std::int64_t rowBytes = panorama.height > 1 ? std::int64_t(panorama.width) * 3 : 0;
    // The lower row's load reaches furthest. At width 8 and height 2 the total is 48: column 5 of
    // row 0 needs 15 + 24 + 8 = 47 and passes, column 6 needs 50 and does not.
    return index >= 0 && index * 3 + rowBytes + 8 <= total;
}

// Where the vector rows are not compiled in, Portable is the one code reported as supported.
bool Supports(RowCode code) {
#if defined(VELLACOR_AVX2_ROW)
    if (code == RowCode::Avx2) return HasAvx2();
    if (code == RowCode::Ssse3) return HasSsse3();
#endif
    return code == RowCode::Portable;
}

RowCode BestRowCode() {
    // Decided once per process, from the widest vector row down to the portable loop.
    static const RowCode best = Supports(RowCode::Avx2)    ? RowCode::Avx2
                                : Supports(RowCode::Ssse3) ? RowCode::Ssse3
                                                           : RowCode::Portable;
    return best;
}

// The caller picks a code that Supports accepts, since the processor is not checked again here,
// and provides four output bytes per texel. For a vector code, the taps must also satisfy
// CanReadPairAt.
void BlendRow(const PanoramaPixels& panorama, const RowTaps& taps, bool linear, std::uint8_t* out, RowCode code) {
#if defined(VELLACOR_AVX2_ROW)
    if (code != RowCode::Portable) {
        bool avx2 = code == RowCode::Avx2;
        // Any pixel size other than 4 is handled as three bytes.
        RowFunction row = panorama.bytesPerPixel == 4
                              ? (linear ? PickRow<4, true>(taps, avx2) : PickRow<4, false>(taps, avx2))
                              : (linear ? PickRow<3, true>(taps, avx2) : PickRow<3, false>(taps, avx2));
        row(panorama, taps, out);
        return;
    }
#endif
    BlendRowPortable(panorama, taps, linear, out);
}

// Reads just the bytes of the four neighbours, so it suits taps that the eight-byte loads cannot
// serve.
std::uint32_t BlendTexel(const PanoramaPixels& panorama, int row, int column, std::int32_t weights, bool mirror,
                         int mirrorRow, bool linear) {
    // Only the row is mirrored here; Texel exchanges the row shares to match.
    if (mirror) row = mirrorRow - row;
    // In the last column the right neighbour is column 0 of the same row, reached by a negative
    // offset: at width 8 and three bytes a pixel, column 7 steps back 21 bytes.
    std::ptrdiff_t right = column == panorama.width - 1 ? -std::ptrdiff_t(PixelOffset(panorama, 0, column))
                                                        : std::ptrdiff_t(panorama.bytesPerPixel);
    return Texel(panorama, PixelOffset(panorama, row, column), right, RowBytes(panorama), weights, mirror, linear,
                 LinearTable().data());
}

}  // namespace vellacor::panorama_kernel
