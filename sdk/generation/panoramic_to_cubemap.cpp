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

// Blends four RGBA pixels with weights wx, wy in 0..kWeightOne (the weight of the second column
// and row). Each result channel is the blended level times 2^kSumShift: first down the columns
// (levels x 2048, cut to x 128 so they fit 16 bits), then across (x 2048 again).
struct Sums {
    std::int32_t c[4];
};

inline Sums Blend(std::uint32_t p00, std::uint32_t p10, std::uint32_t p01, std::uint32_t p11, int wx,
                  int wy) {
    Sums out;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    __m128i top = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p00)), _mm_cvtsi32_si128(int(p10))), zero);
    __m128i bottom = _mm_unpacklo_epi8(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int(p01)), _mm_cvtsi32_si128(int(p11))), zero);
    __m128i wyPair = _mm_set1_epi32((kWeightOne - wy) | (wy << 16));
    __m128i column0 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpacklo_epi16(top, bottom), wyPair), 4);
    __m128i column1 = _mm_srli_epi32(_mm_madd_epi16(_mm_unpackhi_epi16(top, bottom), wyPair), 4);
    __m128i packed = _mm_packs_epi32(column0, column1);
    __m128i pairs = _mm_unpacklo_epi16(packed, _mm_srli_si128(packed, 8));
    __m128i wxPair = _mm_set1_epi32((kWeightOne - wx) | (wx << 16));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out.c), _mm_madd_epi16(pairs, wxPair));
#else
    for (int k = 0; k < 4; ++k) {
        int shift = 8 * k;
        std::int32_t a = std::int32_t(p00 >> shift & 255), b = std::int32_t(p10 >> shift & 255);
        std::int32_t c = std::int32_t(p01 >> shift & 255), d = std::int32_t(p11 >> shift & 255);
        std::int32_t column0 = (a * (kWeightOne - wy) + c * wy) >> 4;
        std::int32_t column1 = (b * (kWeightOne - wy) + d * wy) >> 4;
        out.c[k] = column0 * (kWeightOne - wx) + column1 * wx;
    }
#endif
    return out;
}

inline std::uint32_t ToGammaPixel(const Sums& s) {
    constexpr std::int32_t half = 1 << (kSumShift - 1);
    return std::uint32_t((s.c[0] + half) >> kSumShift) | std::uint32_t((s.c[1] + half) >> kSumShift) << 8 |
           std::uint32_t((s.c[2] + half) >> kSumShift) << 16 |
           std::uint32_t((s.c[3] + half) >> kSumShift) << 24;
}

inline std::uint32_t ToLinearPixel(const Sums& s, const std::uint8_t* table) {
    constexpr int shift = kSumShift - 4;  // 1/16 of a level
    constexpr std::int32_t half = 1 << (shift - 1);
    constexpr std::int32_t alphaHalf = 1 << (kSumShift - 1);
    return std::uint32_t(table[(s.c[0] + half) >> shift]) |
           std::uint32_t(table[(s.c[1] + half) >> shift]) << 8 |
           std::uint32_t(table[(s.c[2] + half) >> shift]) << 16 |
           std::uint32_t((s.c[3] + alphaHalf) >> kSumShift) << 24;
}

inline int Weight(float fraction) { return int(fraction * float(kWeightOne) + 0.5f); }

// floor() of a value not below -1, in a form the compiler vectorises.
inline int FloorIndex(float value) {
    int i = int(value);
    return float(i) > value ? i - 1 : i;
}

// Scratch of one worker: the source rows, columns and weights of one face row.
struct RowScratch {
    std::vector<std::int32_t> top, bottom, column0, column1, wx, wy;
    explicit RowScratch(int size)
        : top(std::size_t(size)), bottom(std::size_t(size)), column0(std::size_t(size)),
          column1(std::size_t(size)), wx(std::size_t(size)), wy(std::size_t(size)) {}
};

struct Job {
    const std::uint8_t* source;
    int width, height;
    const FaceTables* tables;
    // Per side face: wrapped source columns and horizontal weights, the same for every row.
    std::array<std::vector<std::int32_t>, 6> column0, column1, wx;
    Cubemap* cube;
    bool linear;
};

// Rows of the panorama above and below v, and the vertical weight; clamped at top and bottom.
inline void VerticalTaps(float v, int width, int height, std::int32_t& top, std::int32_t& bottom,
                         std::int32_t& weight) {
    float sy = v * float(height) - 0.5f;
    int y = FloorIndex(sy);
    weight = Weight(sy - float(y));
    top = std::clamp(y, 0, height - 1) * width;
    bottom = std::clamp(y + 1, 0, height - 1) * width;
}

// Columns left and right of u (already modulo 1), wrapping around, and the horizontal weight.
inline void HorizontalTaps(float u, int width, std::int32_t& left, std::int32_t& right,
                           std::int32_t& weight) {
    float sx = u * float(width) - 0.5f;
    int x = FloorIndex(sx);
    weight = Weight(sx - float(x));
    left = x < 0 ? x + width : x;
    right = x + 1 >= width ? x + 1 - width : x + 1;
}

template <int Bpp, bool Linear>
void ConvertRow(const Job& job, int face, int y, RowScratch& s) {
    const int size = job.tables->size;
    const int width = job.width, height = job.height;
    std::int32_t* top = s.top.data();
    std::int32_t* bottom = s.bottom.data();
    std::int32_t* wy = s.wy.data();
    const std::int32_t* column0;
    const std::int32_t* column1;
    const std::int32_t* wx;
    if (face == 2 || face == 3) {
        // -Y reads +Y's entry of the mirrored row with v turned into 1 - v.
        int row = face == 2 ? y : size - 1 - y;
        const float* u = job.tables->topU.data() + std::size_t(row) * std::size_t(size);
        const float* v = job.tables->topV.data() + std::size_t(row) * std::size_t(size);
        std::int32_t* c0 = s.column0.data();
        std::int32_t* c1 = s.column1.data();
        std::int32_t* w = s.wx.data();
        for (int x = 0; x < size; ++x) {
            float vv = face == 2 ? v[x] : 1.0f - v[x];
            VerticalTaps(vv, width, height, top[x], bottom[x], wy[x]);
            HorizontalTaps(u[x], width, c0[x], c1[x], w[x]);
        }
        column0 = c0;
        column1 = c1;
        wx = w;
    } else {
        const float* v = job.tables->sideV.data() + std::size_t(y) * std::size_t(size);
        for (int x = 0; x < size; ++x) VerticalTaps(v[x], width, height, top[x], bottom[x], wy[x]);
        column0 = job.column0[std::size_t(face)].data();
        column1 = job.column1[std::size_t(face)].data();
        wx = job.wx[std::size_t(face)].data();
    }

    std::uint8_t* out = job.cube->FacePixels(face).data() + std::size_t(y) * std::size_t(size) * 4;
    const std::uint8_t* table = LinearTable().data();
    const std::uint8_t* src = job.source;
    for (int x = 0; x < size; ++x) {
        Sums sums = Blend(LoadPixel<Bpp>(src, top[x] + column0[x]), LoadPixel<Bpp>(src, top[x] + column1[x]),
                          LoadPixel<Bpp>(src, bottom[x] + column0[x]),
                          LoadPixel<Bpp>(src, bottom[x] + column1[x]), wx[x], wy[x]);
        std::uint32_t pixel = Linear ? ToLinearPixel(sums, table) : ToGammaPixel(sums);
        std::memcpy(out + std::size_t(x) * 4, &pixel, 4);
    }
}

template <int Bpp, bool Linear>
void ConvertAll(const Job& job) {
    const int size = job.tables->size;
    engine::ParallelFor(std::size_t(size) * 6, [&](std::size_t begin, std::size_t end) {
        RowScratch scratch(size);
        for (std::size_t row = begin; row < end; ++row) {
            ConvertRow<Bpp, Linear>(job, int(row / std::size_t(size)), int(row % std::size_t(size)), scratch);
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

    Job job{pixels.data(), panorama.Width(), panorama.Height(), tables.get(), {}, {}, {}, cube.Get(), linear};
    for (int face : {0, 1, 4, 5}) {
        auto f = std::size_t(face);
        job.column0[f].resize(std::size_t(size));
        job.column1[f].resize(std::size_t(size));
        job.wx[f].resize(std::size_t(size));
        for (int x = 0; x < size; ++x) {
            auto i = std::size_t(x);
            HorizontalTaps(tables->sideU[f][i], job.width, job.column0[f][i], job.column1[f][i], job.wx[f][i]);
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
