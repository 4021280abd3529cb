#include "sdk/generation/panoramic_to_cubemap.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
// An AVX2 version of the row kernel is compiled beside the baseline one and chosen at run time.
#define VELLACOR_AVX2_KERNEL 1
#include <immintrin.h>
#endif

#include "engine/async/worker_pool.hpp"
#include "engine/core/object_utils.hpp"
#include "engine/render/color.hpp"
#include "engine/render/graphics.hpp"
#include "engine/render/graphics_device.hpp"
#include "engine/render/quality_settings.hpp"
#include "engine/render/render_texture.hpp"

namespace vellacor {
namespace {
using engine::Cubemap;
using engine::Ref;
using engine::Texture2D;
using engine::TextureFormat;

constexpr float kPi = 3.14159265358979323846f;

// Bilinear weights in 1/2048 steps: the rounding they add stays far below 1/255 of a channel.
constexpr int kWeightBits = 11;
constexpr int kWeightOne = 1 << kWeightBits;
// Blended sums carry 18 fractional bits per channel level (see Blend).
constexpr int kSumShift = 18;
// In linear colour space the blend is cut to 1/16 of a level before the gamma-to-linear table, so
// that the table adds no error of its own where the curve is steep.
constexpr int kLinearSteps = 16;
constexpr int kLinearEntries = 255 * kLinearSteps + 1;

// The direction-to-(u, v) mapping of one face size. The four side faces share their v (each is the
// +X face turned about the vertical axis) and have a u that depends on the column alone; -Y is +Y
// mirrored top to bottom with v turned into 1 - v. Built from the per-texel formulas themselves.
struct FaceTables {
    int size = 0;
    std::vector<float> sideV;                // size * size, v of the side faces
    std::array<std::vector<float>, 6> sideU;  // per column, u modulo 1 (faces 0, 1, 4, 5)
    std::vector<float> topU, topV;           // size * size, u modulo 1 and v of +Y
};

float Wrap01(float u) { return u - std::floor(u); }

std::shared_ptr<const FaceTables> BuildTables(int size) {
    auto tables = std::make_shared<FaceTables>();
    tables->size = size;
    std::size_t texels = std::size_t(size) * std::size_t(size);
    tables->sideV.resize(texels);
    tables->topU.resize(texels);
    tables->topV.resize(texels);
    for (int face : {0, 1, 4, 5}) {
        auto& column = tables->sideU[std::size_t(face)];
        column.resize(std::size_t(size));
        for (int x = 0; x < size; ++x) {
            glm::vec3 d = PanoramicToCubemap::GetDirectionForCubemapFace(x, size / 2, size, face);
            column[std::size_t(x)] = Wrap01(PanoramicToCubemap::ConvertDirectionToUV(d).x);
        }
    }
    engine::ParallelFor(std::size_t(size), [&](std::size_t begin, std::size_t end) {
        for (std::size_t y = begin; y < end; ++y) {
            for (int x = 0; x < size; ++x) {
                std::size_t i = y * std::size_t(size) + std::size_t(x);
                glm::vec2 side = PanoramicToCubemap::ConvertDirectionToUV(
                    PanoramicToCubemap::GetDirectionForCubemapFace(x, int(y), size, 0));
                glm::vec2 top = PanoramicToCubemap::ConvertDirectionToUV(
                    PanoramicToCubemap::GetDirectionForCubemapFace(x, int(y), size, 2));
                tables->sideV[i] = side.y;
                tables->topU[i] = Wrap01(top.x);
                tables->topV[i] = top.y;
            }
        }
    }, 8);
    return tables;
}

// The two most recent face sizes stay cached (2048 for results, a smaller one for previews).
std::shared_ptr<const FaceTables> TablesFor(int size) {
    static std::mutex mutex;
    static std::array<std::shared_ptr<const FaceTables>, 2> cache;
    {
        std::lock_guard lock(mutex);
        for (auto& entry : cache) {
            if (entry && entry->size == size) return entry;
        }
    }
    auto tables = BuildTables(size);
    std::lock_guard lock(mutex);
    cache[1] = std::move(cache[0]);
    cache[0] = tables;
    return tables;
}

const std::array<std::uint8_t, kLinearEntries>& LinearTable() {
    static const auto table = [] {
        std::array<std::uint8_t, kLinearEntries> t{};
        for (int i = 0; i < kLinearEntries; ++i) {
            t[std::size_t(i)] = engine::ToByte(
                engine::GammaToLinearSpace(float(i) / float(255 * kLinearSteps)));
        }
        return t;
    }();
    return table;
}

template <int Bpp>
std::uint32_t LoadPixel(const std::uint8_t* pixels, std::int32_t index) {
    const std::uint8_t* p = pixels + std::size_t(index) * Bpp;
    if constexpr (Bpp == 4) {
        std::uint32_t value;
        std::memcpy(&value, p, 4);
        return value;
    } else {
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | 0xFF000000u;
    }
}

// A weight w of the second tap as the pair (kWeightOne - w, w) of 16-bit halves.
inline std::int32_t WeightPair(std::int32_t w) { return (kWeightOne - w) | (w << 16); }

// floor() of a value not below -1.
inline int FloorIndex(float value) {
    int i = int(value);
    return float(i) > value ? i - 1 : i;
}

// The taps of one face row, in two halves. Vertical: the panorama rows above and below each
// texel's v (as pixel indices of their first column, clamped at the top and bottom) and the weight
// pairs. Horizontal: the column left of u, the step to the right-hand column (1, or 1 - width
// where the panorama wraps around) and the weight pairs. The four side faces share the vertical
// half of a row and differ only in columns; +Y and -Y rows y and size - 1 - y share the horizontal
// half.
struct RowTaps {
    std::vector<std::int32_t> top, bottom, wy;
    explicit RowTaps(int size) : top(std::size_t(size)), bottom(std::size_t(size)), wy(std::size_t(size)) {}
};

struct ColumnTaps {
    std::vector<std::int32_t> column, step, wx;
    ColumnTaps() = default;
    explicit ColumnTaps(int size) : column(std::size_t(size)), step(std::size_t(size)), wx(std::size_t(size)) {}
};

struct Job {
    const std::uint8_t* source;
    int width, height;
    const FaceTables* tables;
    std::array<ColumnTaps, 6> columns;  // of the side faces, the same for every row
    Cubemap* cube;
};

inline void HorizontalTaps(float u, int width, std::int32_t& column, std::int32_t& step, std::int32_t& pair) {
    float sx = u * float(width) - 0.5f;
    int x = FloorIndex(sx);
    pair = WeightPair(int((sx - float(x)) * float(kWeightOne) + 0.5f));
    column = x < 0 ? x + width : x;
    step = column == width - 1 ? 1 - width : 1;
}

inline void VerticalTaps(float v, int width, int height, std::int32_t& top, std::int32_t& bottom,
                         std::int32_t& pair) {
    float sy = v * float(height) - 0.5f;
    int y = FloorIndex(sy);
    pair = WeightPair(int((sy - float(y)) * float(kWeightOne) + 0.5f));
    top = std::clamp(y, 0, height - 1) * width;
    bottom = std::clamp(y + 1, 0, height - 1) * width;
}

#if defined(__SSE2__)
inline __m128i Min32(__m128i a, __m128i b) {
    __m128i greater = _mm_cmpgt_epi32(a, b);
    return _mm_or_si128(_mm_and_si128(greater, b), _mm_andnot_si128(greater, a));
}
inline __m128i Max0(__m128i a) { return _mm_andnot_si128(_mm_srai_epi32(a, 31), a); }
inline __m128i Mul32(__m128i a, __m128i b) {
    __m128i even = _mm_mul_epu32(a, b);
    __m128i odd = _mm_mul_epu32(_mm_srli_si128(a, 4), _mm_srli_si128(b, 4));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}
// VerticalTaps for four texels.
inline void VerticalTaps4(const float* v, bool mirror, int width, int height, std::int32_t* top,
                          std::int32_t* bottom, std::int32_t* pair) {
    __m128 value = _mm_loadu_ps(v);
    if (mirror) value = _mm_sub_ps(_mm_set1_ps(1.0f), value);
    __m128 sy = _mm_sub_ps(_mm_mul_ps(value, _mm_set1_ps(float(height))), _mm_set1_ps(0.5f));
    __m128i y = _mm_cvttps_epi32(sy);
    y = _mm_add_epi32(y, _mm_castps_si128(_mm_cmpgt_ps(_mm_cvtepi32_ps(y), sy)));  // floor
    __m128 fraction = _mm_sub_ps(sy, _mm_cvtepi32_ps(y));
    __m128i w = _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(fraction, _mm_set1_ps(float(kWeightOne))), _mm_set1_ps(0.5f)));
    __m128i weights = _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(kWeightOne), w), _mm_slli_epi32(w, 16));
    __m128i last = _mm_set1_epi32(height - 1);
    __m128i rowWidth = _mm_set1_epi32(width);
    __m128i y0 = Min32(Max0(y), last);
    __m128i y1 = Min32(Max0(_mm_add_epi32(y, _mm_set1_epi32(1))), last);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(top), Mul32(y0, rowWidth));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(bottom), Mul32(y1, rowWidth));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(pair), weights);
}

template <int Bpp>
inline __m128i LoadPair(const std::uint8_t* src, std::int32_t index, std::int32_t step) {
    if (Bpp == 4 && step == 1) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + std::size_t(index) * 4));
    }
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(LoadPixel<Bpp>(src, index))),
                              _mm_cvtsi32_si128(int(LoadPixel<Bpp>(src, index + step))));
}

// The four neighbours of a texel as two 64-bit halves, (upper-left, upper-right) and (lower-left,
// lower-right), blended first down each column with the vertical weights (levels x 2048, cut to
// x 128 so that they fit 16 bits), then across (x 2048 again): each channel of the result is its
// blended level times 2^kSumShift.
template <int Bpp>
inline __m128i BlendTexel(const std::uint8_t* src, std::int32_t top, std::int32_t bottom, std::int32_t step,
                          std::int32_t wx, std::int32_t wy) {
    const __m128i zero = _mm_setzero_si128();
    __m128i upper = _mm_unpacklo_epi8(LoadPair<Bpp>(src, top, step), zero);
    __m128i lower = _mm_unpacklo_epi8(LoadPair<Bpp>(src, bottom, step), zero);
    __m128i wyPair = _mm_shuffle_epi32(_mm_cvtsi32_si128(wy), 0);
    __m128i left = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(upper, lower), wyPair), 4);
    __m128i right = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(upper, lower), wyPair), 4);
    __m128i wxPair = _mm_shuffle_epi32(_mm_cvtsi32_si128(wx), 0);
    return _mm_madd_epi16(_mm_or_si128(left, _mm_slli_epi32(right, 16)), wxPair);
}
#endif

struct Sums {
    std::int32_t c[4];
};

// BlendTexel without SIMD, for other targets: the same integers.
template <int Bpp>
inline Sums BlendTexelScalar(const std::uint8_t* src, std::int32_t top, std::int32_t bottom, std::int32_t step,
                             std::int32_t wx, std::int32_t wy) {
    std::uint32_t p00 = LoadPixel<Bpp>(src, top), p10 = LoadPixel<Bpp>(src, top + step);
    std::uint32_t p01 = LoadPixel<Bpp>(src, bottom), p11 = LoadPixel<Bpp>(src, bottom + step);
    std::int32_t wy0 = wy & 0xFFFF, wy1 = wy >> 16, wx0 = wx & 0xFFFF, wx1 = wx >> 16;
    Sums out;
    for (int k = 0; k < 4; ++k) {
        int shift = 8 * k;
        std::int32_t left = (std::int32_t(p00 >> shift & 255) * wy0 + std::int32_t(p01 >> shift & 255) * wy1) >> 4;
        std::int32_t right = (std::int32_t(p10 >> shift & 255) * wy0 + std::int32_t(p11 >> shift & 255) * wy1) >> 4;
        out.c[k] = left * wx0 + right * wx1;
    }
    return out;
}

inline std::uint32_t LinearPixel(const Sums& s, const std::uint8_t* table) {
    constexpr int shift = kSumShift - 4;  // 1/16 of a level
    constexpr std::int32_t half = 1 << (shift - 1);
    constexpr std::int32_t alphaHalf = 1 << (kSumShift - 1);
    return std::uint32_t(table[(s.c[0] + half) >> shift]) | std::uint32_t(table[(s.c[1] + half) >> shift]) << 8 |
           std::uint32_t(table[(s.c[2] + half) >> shift]) << 16 |
           std::uint32_t((s.c[3] + alphaHalf) >> kSumShift) << 24;
}

inline std::uint32_t GammaPixel(const Sums& s) {
    constexpr std::int32_t half = 1 << (kSumShift - 1);
    return std::uint32_t((s.c[0] + half) >> kSumShift) | std::uint32_t((s.c[1] + half) >> kSumShift) << 8 |
           std::uint32_t((s.c[2] + half) >> kSumShift) << 16 | std::uint32_t((s.c[3] + half) >> kSumShift) << 24;
}

// One output texel on the baseline path.
template <int Bpp, bool Linear>
inline std::uint32_t BlendPixel(const std::uint8_t* src, std::int32_t top, std::int32_t bottom, std::int32_t step,
                                std::int32_t wx, std::int32_t wy, const std::uint8_t* table) {
#if defined(__SSE2__)
    __m128i sums = BlendTexel<Bpp>(src, top, bottom, step, wx, wy);
    if constexpr (Linear) {
        Sums s;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(s.c), sums);
        return LinearPixel(s, table);
    } else {
        __m128i levels = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(1 << (kSumShift - 1))), kSumShift);
        levels = _mm_packs_epi32(levels, levels);
        return std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(levels, levels)));
    }
#else
    Sums s = BlendTexelScalar<Bpp>(src, top, bottom, step, wx, wy);
    return Linear ? LinearPixel(s, table) : GammaPixel(s);
#endif
}

#if defined(VELLACOR_AVX2_KERNEL)
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

__attribute__((target("avx2"))) inline __m256i WeightPairs8(__m256 fraction) {
    __m256i w = _mm256_cvttps_epi32(
        _mm256_add_ps(_mm256_mul_ps(fraction, _mm256_set1_ps(float(kWeightOne))), _mm256_set1_ps(0.5f)));
    return _mm256_or_si256(_mm256_sub_epi32(_mm256_set1_epi32(kWeightOne), w), _mm256_slli_epi32(w, 16));
}

// VerticalTaps of a whole row, eight texels at a time.
__attribute__((target("avx2"))) void VerticalRowAvx2(const float* v, bool mirror, int count, int width, int height,
                                                      RowTaps& taps) {
    const __m256i zero = _mm256_setzero_si256(), one = _mm256_set1_epi32(1);
    const __m256i last = _mm256_set1_epi32(height - 1), rowWidth = _mm256_set1_epi32(width);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256 value = _mm256_loadu_ps(v + x);
        if (mirror) value = _mm256_sub_ps(_mm256_set1_ps(1.0f), value);
        __m256 sy = _mm256_sub_ps(_mm256_mul_ps(value, _mm256_set1_ps(float(height))), _mm256_set1_ps(0.5f));
        __m256 floor = _mm256_floor_ps(sy);
        __m256i y = _mm256_cvttps_epi32(floor);
        __m256i y0 = _mm256_min_epi32(_mm256_max_epi32(y, zero), last);
        __m256i y1 = _mm256_min_epi32(_mm256_max_epi32(_mm256_add_epi32(y, one), zero), last);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.top.data() + x), _mm256_mullo_epi32(y0, rowWidth));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.bottom.data() + x), _mm256_mullo_epi32(y1, rowWidth));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.wy.data() + x), WeightPairs8(_mm256_sub_ps(sy, floor)));
    }
    for (; x < count; ++x) {
        auto i = std::size_t(x);
        VerticalTaps(mirror ? 1.0f - v[x] : v[x], width, height, taps.top[i], taps.bottom[i], taps.wy[i]);
    }
}

// HorizontalTaps of a whole row, eight texels at a time.
__attribute__((target("avx2"))) void HorizontalRowAvx2(const float* u, int count, int width, ColumnTaps& taps) {
    const __m256i rowWidth = _mm256_set1_epi32(width), end = _mm256_set1_epi32(width - 1);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256 sx = _mm256_sub_ps(_mm256_mul_ps(_mm256_loadu_ps(u + x), _mm256_set1_ps(float(width))), _mm256_set1_ps(0.5f));
        __m256 floor = _mm256_floor_ps(sx);
        __m256i column = _mm256_cvttps_epi32(floor);
        column = _mm256_add_epi32(column, _mm256_and_si256(rowWidth, _mm256_srai_epi32(column, 31)));
        __m256i step = _mm256_sub_epi32(_mm256_set1_epi32(1), _mm256_and_si256(_mm256_cmpeq_epi32(column, end), rowWidth));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.column.data() + x), column);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.step.data() + x), step);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(taps.wx.data() + x), WeightPairs8(_mm256_sub_ps(sx, floor)));
    }
    for (; x < count; ++x) {
        auto i = std::size_t(x);
        HorizontalTaps(u[x], width, taps.column[i], taps.step[i], taps.wx[i]);
    }
}

// The neighbour pairs of two texels, one per 128-bit lane, widened to 16 bits.
__attribute__((target("avx2"))) inline __m256i LoadTwoPairs(const std::uint8_t* src, std::int32_t a, std::int32_t b) {
    __m256i pairs = _mm256_inserti128_si256(
        _mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + std::size_t(a) * 4))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + std::size_t(b) * 4)), 1);
    return _mm256_unpacklo_epi8(pairs, _mm256_setzero_si256());
}

// Blends one face row of an RGBA panorama two texels at a time, one per 128-bit lane (the
// arithmetic of BlendTexel). Pairs at the wrap-around or at the very end of the panorama take the
// baseline path, as the 16-byte loads would reach past them.
// The final source indices of a face row (row plus column) and, per texel, whether the 16-byte
// loads of BlendRowAvx2 may be used: not where the panorama wraps around, nor at its very end.
struct PairTaps {
    std::vector<std::int32_t> top, bottom, fallback;
    explicit PairTaps(int size) : top(std::size_t(size)), bottom(std::size_t(size)), fallback(std::size_t(size)) {}
};

__attribute__((target("avx2"))) inline __m256i Load8(const std::vector<std::int32_t>& v, int i) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(v.data() + i));
}

__attribute__((target("avx2"))) void PrepareRowAvx2(std::int32_t lastSafe, const RowTaps& rows,
                                                     const ColumnTaps& columns, int count, PairTaps& out) {
    const __m256i one = _mm256_set1_epi32(1), limit = _mm256_set1_epi32(lastSafe);
    int x = 0;
    for (; x + 8 <= count; x += 8) {
        __m256i column = Load8(columns.column, x);
        __m256i bottom = _mm256_add_epi32(Load8(rows.bottom, x), column);
        __m256i fallback = _mm256_or_si256(_mm256_xor_si256(_mm256_cmpeq_epi32(Load8(columns.step, x), one),
                                                            _mm256_set1_epi32(-1)),
                                           _mm256_cmpgt_epi32(bottom, limit));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.top.data() + x), _mm256_add_epi32(Load8(rows.top, x), column));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.bottom.data() + x), bottom);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out.fallback.data() + x), fallback);
    }
    for (; x < count; ++x) {
        auto i = std::size_t(x);
        out.top[i] = rows.top[i] + columns.column[i];
        out.bottom[i] = rows.bottom[i] + columns.column[i];
        out.fallback[i] = columns.step[i] != 1 || out.bottom[i] > lastSafe ? -1 : 0;
    }
}

template <bool Linear>
__attribute__((target("avx2"))) void BlendRowAvx2(const std::uint8_t* src, const PairTaps& taps, const RowTaps& rows,
                                                   const ColumnTaps& columns, int count, std::uint8_t* out,
                                                   const std::uint8_t* table) {
    const std::int32_t* top = taps.top.data();
    const std::int32_t* bottom = taps.bottom.data();
    const std::int32_t* fallback = taps.fallback.data();
    const std::int32_t* wy = rows.wy.data();
    const std::int32_t* step = columns.step.data();
    const std::int32_t* wx = columns.wx.data();
    const __m256i zero = _mm256_setzero_si256();
    const __m256i spread = _mm256_setr_epi32(0, 0, 0, 0, 1, 1, 1, 1);
    const __m256i gather = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
    const __m256i half = _mm256_set1_epi32(1 << (kSumShift - 1));
    int x = 0;
    for (; x + 2 <= count; x += 2) {
        if (fallback[x] | fallback[x + 1]) {
            for (int k = x; k < x + 2; ++k) {
                std::uint32_t pixel = BlendPixel<4, Linear>(src, top[k], bottom[k], step[k], wx[k], wy[k], table);
                std::memcpy(out + std::size_t(k) * 4, &pixel, 4);
            }
            continue;
        }
        __m256i upper = LoadTwoPairs(src, top[x], top[x + 1]);
        __m256i lower = LoadTwoPairs(src, bottom[x], bottom[x + 1]);
        __m256i wyPair = _mm256_permutevar8x32_epi32(
            _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(wy + x))), spread);
        __m256i wxPair = _mm256_permutevar8x32_epi32(
            _mm256_castsi128_si256(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(wx + x))), spread);
        __m256i left = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(upper, lower), wyPair), 4);
        __m256i right = _mm256_srli_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(upper, lower), wyPair), 4);
        __m256i sums = _mm256_madd_epi16(_mm256_or_si256(left, _mm256_slli_epi32(right, 16)), wxPair);
        if constexpr (Linear) {
            alignas(32) Sums s[2];
            _mm256_store_si256(reinterpret_cast<__m256i*>(s), sums);
            std::uint32_t pixels[2] = {LinearPixel(s[0], table), LinearPixel(s[1], table)};
            std::memcpy(out + std::size_t(x) * 4, pixels, 8);
        } else {
            __m256i levels = _mm256_srai_epi32(_mm256_add_epi32(sums, half), kSumShift);
            levels = _mm256_packus_epi16(_mm256_packs_epi32(levels, levels), zero);
            levels = _mm256_permutevar8x32_epi32(levels, gather);
            // Streamed past the caches: the faces are written once and not read here, and the
            // caches are better spent on the panorama.
            _mm_stream_si64(reinterpret_cast<long long*>(out + std::size_t(x) * 4),
                            _mm_cvtsi128_si64(_mm256_castsi256_si128(levels)));
        }
    }
    for (; x < count; ++x) {
        std::uint32_t pixel = BlendPixel<4, Linear>(src, top[x], bottom[x], step[x], wx[x], wy[x], table);
        std::memcpy(out + std::size_t(x) * 4, &pixel, 4);
    }
    _mm_sfence();
}
#endif

// Rows are worked on in blocks: the vertical taps of a block of side rows are computed once and
// used by all four side faces, one face after the other, so that each face's block still reads a
// compact region of the panorama.
constexpr int kBlockRows = 4;

struct Scratch {
    std::vector<RowTaps> rows;
    ColumnTaps columns;
#if defined(VELLACOR_AVX2_KERNEL)
    PairTaps pairs;
    explicit Scratch(int size) : rows(std::size_t(kBlockRows), RowTaps(size)), columns(size), pairs(size) {}
#else
    explicit Scratch(int size) : rows(std::size_t(kBlockRows), RowTaps(size)), columns(size) {}
#endif
};

template <int Bpp, bool Linear>
class RowKernel {
public:
    explicit RowKernel(const Job& job) : job_(job), size_(job.tables->size) {}

    std::size_t Blocks() const { return std::size_t((size_ + kBlockRows - 1) / kBlockRows); }

    // Work item b < Blocks(): block b of rows of the four side faces; Blocks() + b: the same rows
    // of +Y and the mirrored rows of -Y (which share their columns).
    void Run(std::size_t item, Scratch& scratch) const {
        const FaceTables& t = *job_.tables;
        bool sides = item < Blocks();
        int first = int(sides ? item : item - Blocks()) * kBlockRows;
        int last = std::min(size_, first + kBlockRows);
        if (sides) {
            for (int y = first; y < last; ++y) Vertical(t.sideV.data() + Row(y), false, scratch.rows[std::size_t(y - first)]);
            for (int face : {0, 1, 4, 5}) {
                for (int y = first; y < last; ++y) {
                    Blend(face, y, scratch.rows[std::size_t(y - first)], job_.columns[std::size_t(face)], scratch);
                }
            }
            return;
        }
        for (int r = first; r < last; ++r) {
            Horizontal(t.topU.data() + Row(r), scratch.columns);
            Vertical(t.topV.data() + Row(r), false, scratch.rows[0]);
            Blend(2, r, scratch.rows[0], scratch.columns, scratch);
            Vertical(t.topV.data() + Row(r), true, scratch.rows[0]);
            Blend(3, size_ - 1 - r, scratch.rows[0], scratch.columns, scratch);
        }
    }

private:
    std::size_t Row(int y) const { return std::size_t(y) * std::size_t(size_); }

    void Vertical(const float* v, bool mirror, RowTaps& rows) const {
#if defined(VELLACOR_AVX2_KERNEL)
        if (HasAvx2()) {
            VerticalRowAvx2(v, mirror, size_, job_.width, job_.height, rows);
            return;
        }
#endif
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= size_; x += 4) {
            VerticalTaps4(v + x, mirror, job_.width, job_.height, rows.top.data() + x, rows.bottom.data() + x,
                          rows.wy.data() + x);
        }
#endif
        for (; x < size_; ++x) {
            auto i = std::size_t(x);
            VerticalTaps(mirror ? 1.0f - v[x] : v[x], job_.width, job_.height, rows.top[i], rows.bottom[i], rows.wy[i]);
        }
    }

    void Horizontal(const float* u, ColumnTaps& columns) const {
#if defined(VELLACOR_AVX2_KERNEL)
        if (HasAvx2()) {
            HorizontalRowAvx2(u, size_, job_.width, columns);
            return;
        }
#endif
        for (std::size_t x = 0; x < std::size_t(size_); ++x) {
            HorizontalTaps(u[x], job_.width, columns.column[x], columns.step[x], columns.wx[x]);
        }
    }

    void Blend(int face, int y, const RowTaps& rows, const ColumnTaps& columns, [[maybe_unused]] Scratch& scratch) const {
        std::uint8_t* out = job_.cube->FacePixels(face).data() + Row(y) * 4;
        const std::uint8_t* table = LinearTable().data();
#if defined(VELLACOR_AVX2_KERNEL)
        if (Bpp == 4 && HasAvx2()) {
            PrepareRowAvx2(job_.width * job_.height - 4, rows, columns, size_, scratch.pairs);
            BlendRowAvx2<Linear>(job_.source, scratch.pairs, rows, columns, size_, out, table);
            return;
        }
#endif
        for (std::size_t x = 0; x < std::size_t(size_); ++x) {
            std::int32_t column = columns.column[x];
            std::uint32_t pixel = BlendPixel<Bpp, Linear>(job_.source, rows.top[x] + column, rows.bottom[x] + column,
                                                          columns.step[x], columns.wx[x], rows.wy[x], table);
            std::memcpy(out + x * 4, &pixel, 4);
        }
    }

    const Job& job_;
    int size_;
};

template <int Bpp, bool Linear>
void ConvertAll(const Job& job) {
    const int size = job.tables->size;
    RowKernel<Bpp, Linear> kernel(job);
    engine::ParallelFor(kernel.Blocks() * 2, [&](std::size_t begin, std::size_t end) {
        Scratch scratch(size);
        for (std::size_t item = begin; item < end; ++item) kernel.Run(item, scratch);
    }, 1);
}

// Frees the temporary objects of the kernel path however it ends.
struct KernelTemporaries {
    Ref<engine::RenderTexture> target;
    Ref<Texture2D> copy;
    ~KernelTemporaries() {
        if (target) engine::RenderTexture::ReleaseTemporary(target);
        if (copy) engine::ObjectUtils::Destroy(copy);
    }
};

void RequirePanorama(const Ref<Texture2D>& texture, int size) {
    if (!texture) throw std::invalid_argument("PanoramicToCubemap: no panorama texture");
    if (size <= 0) throw std::invalid_argument("PanoramicToCubemap: face size must be positive, got " + std::to_string(size));
}

bool LinearColorSpace() {
    return engine::QualitySettings::ActiveColorSpace() == engine::ColorSpace::Linear;
}
}  // namespace

glm::vec3 PanoramicToCubemap::GetDirectionForCubemapFace(int x, int y, int size, int face) {
    // A one-texel face looks along its own axis (the formula would divide by zero).
    float a = size > 1 ? float(x) / float(size - 1) * 2.0f - 1.0f : 0.0f;
    float b = size > 1 ? float(y) / float(size - 1) * 2.0f - 1.0f : 0.0f;
    glm::vec3 d;
    switch (face) {
        case 0: d = {1.0f, -b, -a}; break;
        case 1: d = {-1.0f, -b, a}; break;
        case 2: d = {a, 1.0f, b}; break;
        case 3: d = {a, -1.0f, -b}; break;
        case 4: d = {a, -b, 1.0f}; break;
        case 5: d = {-a, -b, -1.0f}; break;
        default: return glm::vec3(0.0f);
    }
    float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (!(length > 0.00001f)) return glm::vec3(0.0f);
    return d / length;
}

glm::vec2 PanoramicToCubemap::ConvertDirectionToUV(const glm::vec3& direction) {
    float u = std::atan2(direction.z, direction.x) / (-2.0f * kPi) + 1.0f + 0.5f;
    // A normalised vector can come out a rounding step longer than 1; asin would give NaN.
    float v = std::asin(std::clamp(direction.y, -1.0f, 1.0f)) / kPi + 0.5f;
    return {u, v};
}

Ref<Cubemap> PanoramicToCubemap::Convert(const Ref<Texture2D>& panoramicTexture, int size) {
    RequirePanorama(panoramicTexture, size);
    const Texture2D& panorama = *panoramicTexture;
    std::span<const std::uint8_t> pixels = panorama.RawData();  // throws when not readable
    bool linear = LinearColorSpace();
    auto tables = TablesFor(size);
    auto cube = engine::MakeObject<Cubemap>(Cubemap::Uninitialized{}, size, TextureFormat::RGBA32,
                                            false, linear);

    Job job{pixels.data(), panorama.Width(), panorama.Height(), tables.get(), {}, cube.Get()};
    for (int face : {0, 1, 4, 5}) {
        auto& columns = job.columns[std::size_t(face)];
        columns = ColumnTaps(size);
        for (std::size_t x = 0; x < std::size_t(size); ++x) {
            HorizontalTaps(tables->sideU[std::size_t(face)][x], job.width, columns.column[x], columns.step[x],
                           columns.wx[x]);
        }
    }
    bool rgba = panorama.Format() == TextureFormat::RGBA32;
    if (rgba && linear) ConvertAll<4, true>(job);
    if (rgba && !linear) ConvertAll<4, false>(job);
    if (!rgba && linear) ConvertAll<3, true>(job);
    if (!rgba && !linear) ConvertAll<3, false>(job);
    cube->Apply(false);
    return cube;
}

Ref<Cubemap> PanoramicToCubemap::Convert(const Ref<Texture2D>& panoramicTexture,
                                         const Ref<engine::ComputeShader>& computeShader, int size) {
    auto& device = engine::GraphicsDevice::Current();
    if (!device.SupportsComputeShaders() || !computeShader) return Convert(panoramicTexture, size);
    RequirePanorama(panoramicTexture, size);
    bool linear = LinearColorSpace();

    KernelTemporaries temporaries;
    Ref<engine::Texture> source = panoramicTexture;
    if (panoramicTexture->Format() != TextureFormat::RGBA32 || panoramicTexture->IsLinear()) {
        temporaries.copy = engine::MakeObject<Texture2D>(panoramicTexture->Width(), panoramicTexture->Height(),
                                                         TextureFormat::RGBA32, false, false);
        temporaries.copy->SetName(panoramicTexture->Name() + " (RGBA32)");
        if (!engine::Graphics::ConvertTexture(*panoramicTexture, *temporaries.copy)) {
            throw std::runtime_error("PanoramicToCubemap: the graphics device cannot convert '" +
                                     panoramicTexture->Name() + "' to 8-bit sRGB RGBA");
        }
        source = temporaries.copy;
    }

    temporaries.target = engine::RenderTexture::GetTemporary(size, size, 0, TextureFormat::RGBA32, linear);
    auto& target = *temporaries.target;
    target.SetDimension(engine::TextureDimension::Tex2DArray);
    target.SetVolumeDepth(6);
    target.SetEnableRandomWrite(true);
    target.SetUseMipMap(false);
    if (!target.Create()) throw std::runtime_error("PanoramicToCubemap: the graphics device cannot create the cube faces");

    int kernel = computeShader->FindKernel("CSMain");
    computeShader->SetTexture(kernel, "_PanoramicTexture", source);
    computeShader->SetTexture(kernel, "_CubemapTexture", temporaries.target);
    computeShader->SetInt("_Size", size);
    computeShader->Dispatch(kernel, size / 8, size / 8, 6);

    auto cube = engine::MakeObject<Cubemap>(size, TextureFormat::RGBA32, false, linear);
    for (int face = 0; face < 6; ++face) engine::Graphics::CopyTexture(target, face, 0, *cube, face, 0);
    return cube;
}

}  // namespace vellacor
