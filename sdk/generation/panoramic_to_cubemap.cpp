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

// Taps of one face row: for each texel the source pixel indices of its upper-left (top) and
// lower-left (bottom) neighbours, the step to the right-hand neighbours (1, or 1 - width where the
// panorama wraps around) and the weight pairs.
struct RowTaps {
    std::vector<std::int32_t> top, bottom, step, wx, wy;
    explicit RowTaps(int size)
        : top(std::size_t(size)), bottom(std::size_t(size)), step(std::size_t(size)), wx(std::size_t(size)),
          wy(std::size_t(size)) {}
};

// Per side face: the columns, steps and horizontal weights, the same for every row.
struct ColumnTaps {
    std::vector<std::int32_t> column, step, wx;
};

struct Job {
    const std::uint8_t* source;
    int width, height;
    const FaceTables* tables;
    std::array<ColumnTaps, 6> columns;
    Cubemap* cube;
};

// Columns left and right of u (already modulo 1), wrapping around, and the horizontal weight.
inline void HorizontalTaps(float u, int width, std::int32_t& column, std::int32_t& step, std::int32_t& pair) {
    float sx = u * float(width) - 0.5f;
    int x = FloorIndex(sx);
    pair = WeightPair(int((sx - float(x)) * float(kWeightOne) + 0.5f));
    column = x < 0 ? x + width : x;
    step = column == width - 1 ? 1 - width : 1;
}

// Rows above and below v, clamped at the top and bottom, as pixel indices, and the weight pair.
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
#endif

// The four neighbours of texel x as two 64-bit halves: (upper-left, upper-right) and
// (lower-left, lower-right), then blended: first down each column with the vertical weights
// (channel levels x 2048, cut to x 128 so that they fit 16 bits), then across (x 2048 again), so
// that each channel is its blended level times 2^kSumShift.
#if defined(__SSE2__)
template <int Bpp>
inline __m128i LoadPair(const std::uint8_t* src, std::int32_t index, std::int32_t step) {
    if (Bpp == 4 && step == 1) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(src + std::size_t(index) * 4));
    }
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(LoadPixel<Bpp>(src, index))),
                              _mm_cvtsi32_si128(int(LoadPixel<Bpp>(src, index + step))));
}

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

template <int Bpp, bool Linear>
void ConvertRow(const Job& job, int face, int y, RowTaps& taps) {
    const int size = job.tables->size;
    const int width = job.width, height = job.height;
    std::int32_t* top = taps.top.data();
    std::int32_t* bottom = taps.bottom.data();
    std::int32_t* wy = taps.wy.data();
    const std::int32_t* step;
    const std::int32_t* wx;
    if (face == 2 || face == 3) {
        // -Y reads +Y's entry of the mirrored row with v turned into 1 - v.
        bool mirror = face == 3;
        int row = mirror ? size - 1 - y : y;
        const float* u = job.tables->topU.data() + std::size_t(row) * std::size_t(size);
        const float* v = job.tables->topV.data() + std::size_t(row) * std::size_t(size);
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= size; x += 4) VerticalTaps4(v + x, mirror, width, height, top + x, bottom + x, wy + x);
#endif
        for (; x < size; ++x) VerticalTaps(mirror ? 1.0f - v[x] : v[x], width, height, top[x], bottom[x], wy[x]);
        for (x = 0; x < size; ++x) {
            std::int32_t column;
            HorizontalTaps(u[x], width, column, taps.step[std::size_t(x)], taps.wx[std::size_t(x)]);
            top[x] += column;
            bottom[x] += column;
        }
        step = taps.step.data();
        wx = taps.wx.data();
    } else {
        const ColumnTaps& columns = job.columns[std::size_t(face)];
        const float* v = job.tables->sideV.data() + std::size_t(y) * std::size_t(size);
        int x = 0;
#if defined(__SSE2__)
        for (; x + 4 <= size; x += 4) VerticalTaps4(v + x, false, width, height, top + x, bottom + x, wy + x);
#endif
        for (; x < size; ++x) VerticalTaps(v[x], width, height, top[x], bottom[x], wy[x]);
        const std::int32_t* column = columns.column.data();
        for (x = 0; x < size; ++x) {
            top[x] += column[x];
            bottom[x] += column[x];
        }
        step = columns.step.data();
        wx = columns.wx.data();
    }

    std::uint8_t* out = job.cube->FacePixels(face).data() + std::size_t(y) * std::size_t(size) * 4;
    const std::uint8_t* src = job.source;
    [[maybe_unused]] const std::uint8_t* table = LinearTable().data();
    for (int x = 0; x < size; ++x) {
        std::uint32_t pixel;
#if defined(__SSE2__)
        __m128i sums = BlendTexel<Bpp>(src, top[x], bottom[x], step[x], wx[x], wy[x]);
        if constexpr (Linear) {
            Sums s;
            _mm_storeu_si128(reinterpret_cast<__m128i*>(s.c), sums);
            pixel = LinearPixel(s, table);
        } else {
            __m128i levels = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(1 << (kSumShift - 1))), kSumShift);
            levels = _mm_packs_epi32(levels, levels);
            pixel = std::uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(levels, levels)));
        }
#else
        Sums s = BlendTexelScalar<Bpp>(src, top[x], bottom[x], step[x], wx[x], wy[x]);
        pixel = Linear ? LinearPixel(s, table) : GammaPixel(s);
#endif
        std::memcpy(out + std::size_t(x) * 4, &pixel, 4);
    }
}

template <int Bpp, bool Linear>
void ConvertAll(const Job& job) {
    const int size = job.tables->size;
    engine::ParallelFor(std::size_t(size) * 6, [&](std::size_t begin, std::size_t end) {
        RowTaps taps(size);
        for (std::size_t row = begin; row < end; ++row) {
            ConvertRow<Bpp, Linear>(job, int(row / std::size_t(size)), int(row % std::size_t(size)), taps);
        }
    }, 4);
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
        columns.column.resize(std::size_t(size));
        columns.step.resize(std::size_t(size));
        columns.wx.resize(std::size_t(size));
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
