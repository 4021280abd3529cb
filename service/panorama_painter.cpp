#include "service/panorama_painter.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>

#include "engine/async/worker_pool.hpp"
#include "service/painter_noise.hpp"
#include "service/sky_cloud_map.hpp"

namespace service {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTwoPi = 2 * kPi;
constexpr float kDeg = kPi / 180;
constexpr int kProfileSize = 8192;
constexpr float kEyeHeight = 2;  // metres above the ground or sea

// Distances of the terrain bands, in metres.
constexpr float kFarRidgeDistance = 7000;
constexpr float kNearRidgeDistance = 2600;
constexpr float kCityDistance = 900;
constexpr float kDuneDistance = 650;
constexpr float kForestDistance = 320;
constexpr float kNearest = kEyeHeight;
constexpr float kFarthest = 20000;

struct V3 {
    float x, y, z;
};
float Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Normalize(V3 v) {
    float inv = 1 / std::sqrt(Dot(v, v));
    return {v.x * inv, v.y * inv, v.z * inv};
}

Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
Rgb operator*(Rgb a, float s) { return {a.r * s, a.g * s, a.b * s}; }
Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb Mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }
// The edges are constants nearly everywhere, so the reciprocal folds away and no pixel divides.
float Smoothstep(float a, float b, float v) {
    float t = Clamp01((v - a) * (1 / (b - a)));
    return t * t * (3 - 2 * t);
}
float Fract(float v) { return v - std::floor(v); }

// cos(x) to about 1e-5, without the library call: the swells take four a water pixel.
float FastCos(float x) {
    float t = x * (1 / kTwoPi);
    t -= std::floor(t + 0.5f);                  // one turn around zero: [-0.5, 0.5]
    float b = (std::abs(t) - 0.25f) * kTwoPi;    // cos(2 pi |t|) = -sin(b), |b| <= pi / 2
    float b2 = b * b;
    return -b * (1 + b2 * (-1.0f / 6 + b2 * (1.0f / 120 + b2 * (-1.0f / 5040 + b2 * (1.0f / 362880)))));
}

using painter::Fbm2;
using painter::Hash01;
using painter::Noise2;
using painter::Noise3;

// A periodic profile around the horizon: noise sampled on a circle of the given radius.
std::vector<float> CircleProfile(float radius, int octaves, bool ridged, std::uint32_t seed) {
    std::vector<float> out(kProfileSize);
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i < kProfileSize; ++i) {
        float a = kTwoPi * static_cast<float>(i) / kProfileSize;
        float x = std::cos(a) * radius + 50, y = std::sin(a) * radius + 50;
        float sum = 0, amplitude = 1, freq = 1;
        for (int o = 0; o < octaves; ++o) {
            float n = Noise3(x * freq, y * freq, static_cast<float>(o) * 3.7f, seed + 77u * o);
            if (ridged) n = (1 - std::abs(2 * n - 1)) * (1 - std::abs(2 * n - 1));
            sum += n * amplitude;
            amplitude *= 0.5f;
            freq *= 2.1f;
        }
        out[static_cast<std::size_t>(i)] = sum;
        lo = std::min(lo, sum);
        hi = std::max(hi, sum);
    }
    for (auto& v : out) v = (v - lo) / std::max(hi - lo, 1e-6f);
    return out;
}

float SampleProfile(const std::vector<float>& profile, float azimuth01) {
    float t = Fract(azimuth01) * kProfileSize;
    auto i = static_cast<int>(t);
    float f = t - static_cast<float>(i);
    float a = profile[static_cast<std::size_t>(i & (kProfileSize - 1))];
    float b = profile[static_cast<std::size_t>((i + 1) & (kProfileSize - 1))];
    return a + (b - a) * f;
}

float Luma(Rgb c) { return c.r * 0.2126f + c.g * 0.7152f + c.b * 0.0722f; }

// Everything one paint needs, derived from the recipe and the seed.
struct Palette {
    Rgb zenith, horizon, sunColour, sunGlow, ambient, cloudLit, cloudShadow;
    V3 sunDir;
    float sunRadius, sunIntensity, sunLight;
    float sunCosRadius, sunAzimuth;  // derived once: every sky and rock pixel reads them
};

Palette MakePalette(const SceneRecipe& recipe, std::uint32_t seed) {
    Palette p{};
    float azimuth = Hash01(1, 2, 3, seed) * kTwoPi;
    float elevation = 38 * kDeg;
    switch (recipe.time) {
    case TimeOfDay::Day:
        p.zenith = {0.06f, 0.2f, 0.62f};
        p.horizon = {0.55f, 0.72f, 0.92f};
        p.sunColour = {1.0f, 0.95f, 0.85f};
        p.sunGlow = {0.9f, 0.85f, 0.7f};
        p.ambient = {0.35f, 0.42f, 0.55f};
        p.cloudLit = {1.25f, 1.22f, 1.18f};
        p.cloudShadow = {0.45f, 0.5f, 0.6f};
        p.sunRadius = 1.2f * kDeg;
        p.sunIntensity = 30;
        p.sunLight = 1.0f;
        break;
    case TimeOfDay::Sunset:
    case TimeOfDay::Sunrise: {
        bool dawn = recipe.time == TimeOfDay::Sunrise;
        elevation = 4 * kDeg;
        p.zenith = dawn ? Rgb{0.1f, 0.16f, 0.42f} : Rgb{0.035f, 0.07f, 0.26f};
        p.horizon = dawn ? Rgb{1.0f, 0.55f, 0.45f} : Rgb{1.0f, 0.32f, 0.08f};
        p.sunColour = {1.0f, 0.55f, 0.22f};
        p.sunGlow = dawn ? Rgb{1.0f, 0.6f, 0.4f} : Rgb{1.0f, 0.45f, 0.12f};
        p.ambient = {0.25f, 0.18f, 0.25f};
        p.cloudLit = dawn ? Rgb{1.2f, 0.7f, 0.6f} : Rgb{1.3f, 0.55f, 0.25f};
        p.cloudShadow = {0.22f, 0.12f, 0.22f};
        p.sunRadius = 1.5f * kDeg;
        p.sunIntensity = 25;
        p.sunLight = 0.7f;
        break;
    }
    case TimeOfDay::Night:
        elevation = 32 * kDeg;
        p.zenith = {0.004f, 0.007f, 0.025f};
        p.horizon = {0.025f, 0.04f, 0.08f};
        p.sunColour = {0.55f, 0.6f, 0.75f};  // moonlight
        p.sunGlow = {0.12f, 0.14f, 0.2f};
        p.ambient = {0.03f, 0.04f, 0.07f};
        p.cloudLit = {0.07f, 0.08f, 0.11f};
        p.cloudShadow = {0.015f, 0.018f, 0.03f};
        p.sunRadius = 1.8f * kDeg;
        p.sunIntensity = 4;
        p.sunLight = 0.3f;
        break;
    }
    if (recipe.hasColourWord) {
        p.horizon = Mix(p.horizon, recipe.colourWord * std::max(Luma(p.horizon) * 1.6f, 0.03f), 0.45f);
        p.zenith = Mix(p.zenith, recipe.colourWord * std::max(Luma(p.zenith) * 1.4f, 0.01f), 0.3f);
        p.cloudLit = Mix(p.cloudLit, recipe.colourWord * Luma(p.cloudLit) * 1.4f, 0.3f);
    }
    if (recipe.hasControlTint) {
        Rgb tint = recipe.controlTint * (1.0f / std::max(Luma(recipe.controlTint), 0.05f));
        p.horizon = Mix(p.horizon, p.horizon * tint, 0.35f);
        p.ambient = Mix(p.ambient, p.ambient * tint, 0.35f);
    }
    p.sunDir = {std::cos(elevation) * std::sin(azimuth), std::sin(elevation),
                std::cos(elevation) * std::cos(azimuth)};
    p.sunCosRadius = std::cos(p.sunRadius);
    p.sunAzimuth = std::atan2(p.sunDir.x, p.sunDir.z);
    return p;
}

// What a view ray meets.
struct Hit {
    Rgb colour;
    float distance;  // metres; infinity for the sky
};

struct Scene {
    const SceneRecipe& recipe;
    std::uint32_t seed;
    Palette pal;
    const std::vector<float>& farRidge;
    const std::vector<float>& nearRidge;
    const std::vector<float>& dunes;
    const std::vector<float>& coastMask;
    const std::vector<float>& cityDensity;
    float farAmplitude, farBase, nearAmplitude, nearBase;
    bool wantColour;
    float pixelAngle = 0.002f;  // radians covered by one pixel
    const SkyCloudMap* clouds = nullptr;  // none: a clear sky

    Rgb SkyGradient(V3 d) const {
        float y = std::max(d.y, 0.0f);
        float oneMinus = 1 - y, t2 = oneMinus * oneMinus;
        float t = t2 * t2;
        Rgb c = Mix(pal.zenith, pal.horizon, t);
        float toSun = Dot(d, pal.sunDir);
        float around = std::max(toSun, 0.0f);
        // the low glow around the sun, strongest along the horizon
        float a2 = around * around;
        float glow = a2 * a2 * around * t2 * oneMinus;
        c = c + pal.sunGlow * (glow * (recipe.time == TimeOfDay::Day ? 0.25f : 0.9f));
        return c;
    }

    Rgb Sky(V3 d) const {
        Rgb c = SkyGradient(d);
        float toSun = Dot(d, pal.sunDir);
        if (recipe.sunOrMoon) {
            const float cosR = pal.sunCosRadius;
            if (toSun > cosR) {
                float edge = Smoothstep(cosR, cosR + (1 - cosR) * 0.3f, toSun);
                Rgb disc = pal.sunColour * pal.sunIntensity;
                if (recipe.time == TimeOfDay::Night) {
                    // moon: a pale disc with darker seas
                    float n = Noise3(d.x * 90, d.y * 90, d.z * 90, seed ^ 0x51u);
                    disc = Rgb{0.9f, 0.9f, 0.85f} * (2.2f * (0.7f + 0.4f * n));
                }
                c = Mix(c, disc, edge);
            } else {
                // pow(a, 60) is below 1e-3 for a < 0.89: skip the costly powers there
                if (toSun > 0.89f) {
                    float l = std::log(toSun);
                    float halo = std::exp(l * 900.0f) * 6 + std::exp(l * 60.0f) * 0.35f;
                    c = c + pal.sunColour * (halo * (recipe.time == TimeOfDay::Night ? 0.3f : 1.0f));
                }
            }
        }
        if (recipe.stars && d.y > 0) {
            constexpr float k = 180;
            float cx = std::floor(d.x * k), cy = std::floor(d.y * k), cz = std::floor(d.z * k);
            auto ix = static_cast<std::int32_t>(cx), iy = static_cast<std::int32_t>(cy),
                 iz = static_cast<std::int32_t>(cz);
            float chance = Hash01(ix, iy, iz, seed ^ 0xABCDu);
            if (chance > 0.965f) {
                V3 star{(cx + 0.3f + 0.4f * Hash01(ix, iy, iz, seed + 1)) / k,
                        (cy + 0.3f + 0.4f * Hash01(ix, iy, iz, seed + 2)) / k,
                        (cz + 0.3f + 0.4f * Hash01(ix, iy, iz, seed + 3)) / k};
                star = Normalize(star);
                float dx = d.x - star.x, dy = d.y - star.y, dz = d.z - star.z;
                float dist2 = dx * dx + dy * dy + dz * dz;
                float size = std::clamp(pixelAngle * 0.6f, 0.0008f, 0.0018f);
                float bright = (chance - 0.965f) / 0.035f;
                float s = std::exp(-dist2 / (size * size)) * (0.3f + 2.5f * bright * bright) *
                          Smoothstep(0.0f, 0.15f, d.y);
                Rgb hue = Mix(Rgb{0.75f, 0.85f, 1.0f}, Rgb{1.0f, 0.9f, 0.75f},
                              Hash01(ix, iy, iz, seed + 4));
                c = c + hue * s;
            }
        }
        if (clouds != nullptr && d.y > 0.015f) {
            const auto sample = clouds->At(d.x, d.y, d.z);
            const float n = sample.cover;
            float threshold = 1 - recipe.cloudCover;
            float density = Smoothstep(threshold - 0.12f, threshold + 0.22f, n);
            density *= Smoothstep(0.015f, 0.22f, d.y);
            if (density > 0.001f) {
                // light comes through where the cloud is thin on the side facing the sun
                const float toward = sample.toward;
                float lit = Clamp01(0.55f + (n - toward) * 4.0f);
                Rgb cloud = Mix(pal.cloudShadow, pal.cloudLit, lit);
                float s2 = std::max(toSun, 0.0f) * std::max(toSun, 0.0f);
                float sunSide = s2 * s2;
                cloud = cloud + pal.sunGlow * (sunSide * 0.4f * lit);
                // far clouds fade into the horizon's haze
                cloud = Mix(pal.horizon, cloud, Smoothstep(0.0f, 0.3f, d.y) * 0.7f + 0.3f);
                c = Mix(c, cloud, density);
            }
        }
        return c;
    }

    // Light falling on a surface whose brightness towards the sun is `facing` (0..1).
    Rgb Light(float facing) const {
        float sunUp = std::max(pal.sunDir.y, 0.05f);
        return pal.ambient + pal.sunColour * (pal.sunLight * facing * (0.35f + 0.65f * sunUp));
    }

    Rgb Haze(Rgb c, float distance, float azimuthHazeBoost = 0) const {
        float h = 1 - std::exp(-distance / (recipe.time == TimeOfDay::Night ? 30000.0f : 9000.0f));
        h = Clamp01(h + azimuthHazeBoost);
        return Mix(c, pal.horizon * 0.9f, h);
    }

    float SideFacing(float slope, float azimuth) const {
        const float sunAz = pal.sunAzimuth;
        return Clamp01(0.55f + 0.45f * std::clamp(slope * 6.0f, -1.0f, 1.0f) *
                                   std::sin(azimuth - kPi - sunAz) +
                       0.25f * std::cos(azimuth - kPi - sunAz));
    }

    float CoastOpen(float az01) const {
        // with the sea, the land bands stand only on part of the horizon
        return recipe.sea ? SampleProfile(coastMask, az01) : 1.0f;
    }

    // Everything about the terrain bands that depends only on the azimuth, worked out once per
    // column instead of once per pixel.
    struct Column {
        float azimuth = 0, az01 = 0;
        float top = -INFINITY;  // the highest band edge: above it a ray meets only the sky
        bool forest = false, dune = false, building = false, nearRidge = false, farRidge = false;
        float forestTop = 0, forestDistance = 0, forestF = 0;
        float duneTop = 0, duneSlope = 0;
        float cityTop = 0, cityDistance = 0, cityLocal = 0;
        std::int32_t cityCell = 0;
        float nearTop = 0, nearMax = 0;
        float farTop = 0, farMax = 0;
    };

    Column MakeColumn(float azimuth) const {
        Column c;
        c.azimuth = azimuth;
        const float az01 = azimuth / kTwoPi;
        c.az01 = az01;
        const float coast = CoastOpen(az01);
        const float landScale = recipe.sea ? Smoothstep(0.45f, 0.75f, coast) : 1.0f;
        if (recipe.forest && landScale > 0) {
            c.forest = true;
            c.forestDistance = recipe.sea ? kForestDistance * 4 : kForestDistance;
            constexpr int trees = 1400;
            float t = az01 * trees;
            auto cell = static_cast<std::int32_t>(std::floor(t));
            c.forestF = t - std::floor(t);
            float height = (1.2f + 1.6f * Hash01(cell, 7, 0, seed)) * kDeg * (recipe.sea ? 0.4f : 1);
            float cover = Smoothstep(0.25f, 0.5f, SampleProfile(cityDensity, az01 + 0.37f));
            float base = (0.5f + 0.6f * SampleProfile(dunes, az01 + 0.11f)) * kDeg * landScale *
                         (recipe.sea ? 0.4f : 1);
            c.forestTop = base + height * (1 - std::abs(2 * c.forestF - 1)) * landScale * cover;
            c.top = std::max(c.top, c.forestTop);
        }
        if (recipe.desert && landScale > 0) {
            c.dune = true;
            float h = SampleProfile(dunes, az01);
            c.duneTop = (0.3f + 3.5f * h * h) * kDeg * landScale;
            c.duneSlope = (SampleProfile(dunes, az01 + 0.002f) - h) * 40;
            c.top = std::max(c.top, c.duneTop);
        }
        if (recipe.city && landScale > 0) {
            c.cityDistance = recipe.sea ? kCityDistance * 2.2f : kCityDistance;
            constexpr int lots = 170;
            float t = az01 * lots;
            auto cell = static_cast<std::int32_t>(std::floor(t));
            float f = t - std::floor(t);
            float density = SampleProfile(cityDensity, (static_cast<float>(cell) + 0.5f) / lots);
            float width = 0.7f + 0.28f * Hash01(cell, 1, 1, seed);
            float tall = Hash01(cell, 2, 2, seed);
            c.cityTop = (0.6f + 3.2f * tall * tall + (tall > 0.95f ? 2.5f : 0.0f)) * kDeg *
                        (0.35f + 1.3f * density) * landScale * (recipe.sea ? 0.6f : 1);
            c.building = Hash01(cell, 3, 3, seed) > 0.12f && f < width;
            c.cityCell = cell;
            c.cityLocal = f / width;
            if (c.building) c.top = std::max(c.top, c.cityTop);
        }
        if (recipe.mountains || recipe.hills) {
            const float ridgeScale = recipe.sea ? Smoothstep(0.3f, 0.6f, coast) : 1.0f;
            if (recipe.mountains && ridgeScale > 0) {
                c.nearRidge = true;
                c.nearTop = (nearBase + nearAmplitude * SampleProfile(nearRidge, az01)) * ridgeScale;
                c.nearMax = (nearBase + nearAmplitude) * ridgeScale;
                c.top = std::max(c.top, c.nearTop);
            }
            if (ridgeScale > 0) {
                c.farRidge = true;
                c.farTop = (farBase + farAmplitude * SampleProfile(farRidge, az01)) * ridgeScale;
                c.farMax = (farBase + farAmplitude) * ridgeScale;
                c.top = std::max(c.top, c.farTop);
            }
        }
        return c;
    }

    // inlined into the row loops: returned through memory, the hit cost a stalled reload a pixel
    [[gnu::always_inline]] Hit Trace(V3 d, float elevation, const Column& c) const {
        if (elevation <= c.top) {
            if (Hit hit{}; Bands(d, elevation, c, hit)) return hit;
        }
        if (d.y < 0) {
            float distance = std::min(kEyeHeight / -d.y, kFarthest);
            if (!wantColour) return {{}, distance};
            return {recipe.sea ? Water(d, distance) : Ground(d, distance), distance};
        }
        if (!wantColour) return {{}, INFINITY};
        return {Sky(d), INFINITY};
    }

    // The terrain bands, nearest first; false when the ray passes below or above all of them.
    bool Bands(V3 d, float elevation, const Column& c, Hit& hit) const {
        const float azimuth = c.azimuth;
        if (c.forest && elevation <= c.forestTop && elevation > -kEyeHeight / c.forestDistance) {
            hit.distance = c.forestDistance;
            if (!wantColour) return true;
            float n = Noise3(std::cos(azimuth) * 400, std::sin(azimuth) * 400, elevation * 400,
                             seed ^ 0xF0u);
            Rgb leaf = Mix(Rgb{0.015f, 0.04f, 0.015f}, Rgb{0.05f, 0.1f, 0.035f}, n);
            if (recipe.snow) leaf = Mix(leaf, Rgb{0.7f, 0.75f, 0.8f}, 0.45f * n);
            float facing = SideFacing(c.forestF < 0.5f ? 0.3f : -0.3f, azimuth);
            hit.colour = Haze(leaf * Light(facing), c.forestDistance);
            return true;
        }
        if (c.dune && elevation <= c.duneTop && elevation > -kEyeHeight / kDuneDistance) {
            hit.distance = kDuneDistance;
            if (!wantColour) return true;
            float ripple = Noise3(std::cos(azimuth) * 300, std::sin(azimuth) * 300,
                                  elevation * 300, seed ^ 0xD0u);
            Rgb sand = Mix(Rgb{0.45f, 0.26f, 0.1f}, Rgb{0.62f, 0.4f, 0.18f}, ripple);
            hit.colour = Haze(sand * Light(SideFacing(c.duneSlope, azimuth)), kDuneDistance);
            return true;
        }
        if (c.building && elevation <= c.cityTop && elevation > -kEyeHeight / c.cityDistance) {
            const float distance = c.cityDistance;
            hit.distance = distance;
            if (!wantColour) return true;
            const std::int32_t cell = c.cityCell;
            const float local = c.cityLocal, height = c.cityTop;
            const int columns = 5 + static_cast<int>(Hash01(cell, 4, 4, seed) * 5);
            float cx = local * static_cast<float>(columns);
            float rowSize = 0.16f * kDeg * (recipe.sea ? 0.6f : 1);
            float cy = (elevation + kEyeHeight / distance) / rowSize;
            auto col = static_cast<std::int32_t>(cx), row = static_cast<std::int32_t>(cy);
            bool inWindow = Fract(cx) > 0.25f && Fract(cx) < 0.75f && Fract(cy) > 0.3f &&
                            Fract(cy) < 0.8f && elevation < height - rowSize * 0.5f;
            float facing = SideFacing(local < 0.5f ? 0.2f : -0.2f, azimuth);
            Rgb facade = Mix(Rgb{0.1f, 0.1f, 0.12f}, Rgb{0.22f, 0.21f, 0.22f},
                             Hash01(cell, 5, 5, seed));
            Rgb colour = facade * Light(facing);
            if (inWindow) {
                float on = Hash01(cell * 31 + col, row, 9, seed);
                bool night = recipe.time == TimeOfDay::Night;
                bool dusk = recipe.time == TimeOfDay::Sunset || recipe.time == TimeOfDay::Sunrise;
                float threshold = night ? 0.55f : (dusk ? 0.75f : 2.0f);
                if (on > threshold) {
                    Rgb lamp = Mix(Rgb{1.0f, 0.75f, 0.4f}, Rgb{0.75f, 0.85f, 1.0f},
                                   Hash01(cell, row, col, seed + 8));
                    colour = lamp * (night ? 1.6f : 1.0f);
                } else {
                    colour = Mix(colour * 0.6f, SkyGradient({d.x, 0.3f, d.z}) * 0.5f, 0.5f);
                }
            }
            hit.colour = Haze(colour, distance);
            return true;
        }
        if (c.nearRidge && elevation <= c.nearTop && elevation > -kEyeHeight / kNearRidgeDistance) {
            hit.distance = kNearRidgeDistance;
            if (wantColour) {
                hit.colour = Rock(nearRidge, c.az01, azimuth, elevation, c.nearTop, c.nearMax,
                                  kNearRidgeDistance, 0.9f);
            }
            return true;
        }
        if (c.farRidge && elevation <= c.farTop && elevation > -kEyeHeight / kFarRidgeDistance) {
            hit.distance = kFarRidgeDistance;
            if (wantColour) {
                hit.colour = Rock(farRidge, c.az01, azimuth, elevation, c.farTop, c.farMax,
                                  kFarRidgeDistance, 1.0f);
            }
            return true;
        }
        return false;
    }

    Rgb Rock(const std::vector<float>& profile, float az01, float azimuth, float elevation,
             float top, float bandMax, float distance, float haze) const {
        float n = Noise3(std::cos(azimuth) * 160, std::sin(azimuth) * 160, elevation * 160,
                         seed ^ 0x40u);
        // The slope that lights a face is read from the ridge line over a span that widens
        // further below the crest, so the crest's sharp turns do not run down the whole
        // mountain as bright and dark stripes; gullies break up the faces.
        float below = std::max(top - elevation, 0.0f) / kTwoPi;
        float span = 0.004f + below * 1.5f;
        float slope = (SampleProfile(profile, az01 + span) - SampleProfile(profile, az01 - span)) *
                      6 * (0.004f / span);
        float gully = Noise3(std::cos(azimuth) * 45, std::sin(azimuth) * 45, elevation * 70,
                             seed ^ 0x41u);
        slope += (gully - 0.5f) * 0.25f;
        Rgb rock = Mix(Rgb{0.09f, 0.08f, 0.07f}, Rgb{0.2f, 0.18f, 0.16f}, n);
        if (recipe.desert) rock = Mix(Rgb{0.3f, 0.14f, 0.06f}, Rgb{0.45f, 0.24f, 0.1f}, n);
        if (recipe.forest || (!recipe.desert && !recipe.snow)) {
            // green lower slopes
            float low = 1 - Smoothstep(0.3f, 0.6f, elevation / std::max(top, 1e-4f));
            rock = Mix(rock, Rgb{0.04f, 0.08f, 0.03f} * (0.7f + 0.6f * n), low * 0.8f);
        }
        float snowLine = recipe.snow ? 0.2f : 0.62f;
        float relative = elevation / std::max(bandMax, 1e-4f);
        if (!recipe.desert && (recipe.mountains || recipe.snow)) {
            float snow = Smoothstep(snowLine - 0.05f, snowLine + 0.05f, relative + (n - 0.5f) * 0.25f);
            rock = Mix(rock, Rgb{0.8f, 0.83f, 0.88f}, snow);
        }
        Rgb lit = rock * Light(SideFacing(slope, azimuth));
        return Haze(lit, distance * haze);
    }

    Rgb Ground(V3 d, float distance) const {
        float px = d.x * distance, pz = d.z * distance;
        float detail = 1 - Smoothstep(30.0f, 400.0f, distance);
        float broad = Noise2(px * 0.02f, pz * 0.02f, seed ^ 0x6Au);
        float fine = detail > 0 ? Noise2(px * 0.6f, pz * 0.6f, seed ^ 0x6Bu) : 0.5f;
        float n = broad * 0.6f + (0.5f + (fine - 0.5f) * detail) * 0.4f;
        // soft relief: the broad pattern read as a height field lit from the sun's side
        float shifted = Noise2((px + pal.sunDir.x * 12) * 0.02f, (pz + pal.sunDir.z * 12) * 0.02f, seed ^ 0x6Au);
        float relief = 1 + std::clamp((shifted - broad) * 3.0f, -0.35f, 0.35f) * (1 - Smoothstep(200.0f, 3000.0f, distance));
        Rgb ground;
        if (recipe.snow) {
            ground = Mix(Rgb{0.55f, 0.6f, 0.7f}, Rgb{0.85f, 0.88f, 0.92f}, n);
        } else if (recipe.desert) {
            float ripple = 0.5f + 0.5f * std::sin(px * 0.9f + pz * 0.3f + broad * 8);
            ground = Mix(Rgb{0.42f, 0.25f, 0.1f}, Rgb{0.62f, 0.42f, 0.2f}, n * 0.7f + ripple * 0.3f * detail);
        } else if (recipe.city) {
            ground = Mix(Rgb{0.04f, 0.04f, 0.045f}, Rgb{0.1f, 0.1f, 0.1f}, n);
            float lineX = std::abs(Fract(px / 24) - 0.5f), lineZ = std::abs(Fract(pz / 24) - 0.5f);
            if ((lineX < 0.02f || lineZ < 0.02f) && detail > 0) {
                ground = Mix(ground, Rgb{0.5f, 0.45f, 0.3f}, detail * 0.7f);
            }
        } else {
            ground = Mix(Rgb{0.03f, 0.07f, 0.02f}, Rgb{0.09f, 0.16f, 0.04f}, n);
        }
        float facing = Clamp01(pal.sunDir.y * 1.5f + 0.2f);
        return Haze(ground * Light(facing) * relief, distance);
    }

    Rgb Water(V3 d, float distance) const {
        float px = d.x * distance, pz = d.z * distance;
        float detail = 1 - Smoothstep(20.0f, 900.0f, distance);
        float nx = 0, nz = 0;
        if (detail > 0) {
            // a few crossing swells with a noisy phase: slopes from their analytic gradients
            float phase = Noise2(px * 0.05f, pz * 0.05f, seed ^ 0x3Au) * 6.0f;
            constexpr float waves[4][3] = {
                {0.9f, 0.35f, 0.05f}, {-0.5f, 1.1f, 0.035f}, {1.7f, -0.9f, 0.025f}, {-2.3f, -1.6f, 0.018f}};
            for (const auto& w : waves) {
                float c = FastCos(px * w[0] + pz * w[1] + phase);
                nx += w[0] * w[2] * c;
                nz += w[1] * w[2] * c;
            }
            float chop = Noise2(px * 1.3f, pz * 1.3f, seed ^ 0x3Bu) - 0.5f;
            nx = (nx + chop * 0.05f) * detail;
            nz = (nz - chop * 0.05f) * detail;
        }
        V3 n = Normalize({nx, 1, nz});
        float dn = Dot(d, n);
        V3 r{d.x - 2 * dn * n.x, d.y - 2 * dn * n.y, d.z - 2 * dn * n.z};
        r.y = std::max(std::abs(r.y), 0.002f);
        r = Normalize(r);
        float cosTheta = Clamp01(-Dot(d, n));
        float f1 = 1 - cosTheta, f2 = f1 * f1;
        float fresnel = 0.02f + 0.98f * f2 * f2 * f1;
        Rgb reflected = Sky(r);
        Rgb deep = Rgb{0.005f, 0.03f, 0.045f} * (0.5f + pal.sunLight);
        if (recipe.hasColourWord) deep = Mix(deep, recipe.colourWord * 0.04f, 0.3f);
        Rgb colour = Mix(deep, reflected, std::clamp(fresnel, 0.05f, 0.9f));
        return Haze(colour, distance * 0.5f);
    }
};

Rgb ToneMap(Rgb c) {
    auto aces = [](float x) {
        x = std::max(x, 0.0f) * 0.9f;
        return Clamp01((x * (2.51f * x + 0.03f)) / (x * (2.43f * x + 0.59f) + 0.14f));
    };
    return {aces(c.r), aces(c.g), aces(c.b)};
}

// The sRGB curve from a table: three powers a pixel were a fair share of the painting's time.
class SrgbCurve {
public:
    static const SrgbCurve& Get() {
        static const SrgbCurve curve;
        return curve;
    }
    float operator()(float v) const {
        float f = Clamp01(v) * kSize;
        auto i = std::min(static_cast<int>(f), kSize - 1);
        float frac = f - static_cast<float>(i);
        return table_[static_cast<std::size_t>(i)] +
               (table_[static_cast<std::size_t>(i) + 1] - table_[static_cast<std::size_t>(i)]) * frac;
    }

private:
    static constexpr int kSize = 4096;
    SrgbCurve() {
        for (int i = 0; i <= kSize; ++i) {
            float x = static_cast<float>(i) / kSize;
            table_[static_cast<std::size_t>(i)] = x <= 0.0031308f ? x * 12.92f : 1.055f * std::pow(x, 1 / 2.4f) - 0.055f;
        }
    }
    std::array<float, kSize + 1> table_{};
};

Rgb ApplyLook(Rgb c, const StyleLook& look) {
    c = c * look.tint;
    float l = Luma(c);
    c = Rgb{l, l, l} + (c + Rgb{-l, -l, -l}) * look.saturation;
    return {std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f)};
}

float ApplyContrast(float v, const StyleLook& look) {
    v = Clamp01((v - 0.5f) * look.contrast + 0.5f);
    if (look.toneSteps > 1) {
        float steps = static_cast<float>(look.toneSteps);
        v = std::round(v * steps) / steps;
    }
    return v;
}

// Traces every pixel, rows in parallel: `pixel(elevation, direction, column)` gives a value for
// each pixel of a row and `row(y, values)` then turns the whole row into output (it may overwrite the values), in a loop of
// its own that the compiler can vectorise. The rows are dealt out interleaved (every 16th block
// of rows to the same stretch of work), so each chunk holds its share of costly sky and water
// and cheap terrain and the workers finish together.
template <class T, class Pixel, class Row>
void ForEachRow(const Scene& scene, int width, int height, const Pixel& pixel, const Row& row) {
    const auto columns = static_cast<std::size_t>(width);
    std::vector<float> sinA(columns), cosA(columns);
    std::vector<Scene::Column> bands(columns);
    for (int x = 0; x < width; ++x) {
        const auto i = static_cast<std::size_t>(x);
        // azimuth 0..2pi from the left edge; the direction's own angle is azimuth - pi
        float azimuth = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) * kTwoPi;
        sinA[i] = std::sin(azimuth - kPi);
        cosA[i] = std::cos(azimuth - kPi);
        bands[i] = scene.MakeColumn(azimuth);
    }
    // blocks of neighbouring rows keep the cloud map's cache lines warm from one row to the next
    constexpr int kBlock = 8, kInterleave = 16;
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(height));
    for (int phase = 0; phase < kInterleave; ++phase)
        for (int block = phase * kBlock; block < height; block += kInterleave * kBlock)
            for (int y = block; y < std::min(block + kBlock, height); ++y) order.push_back(y);
    engine::ParallelFor(
        static_cast<std::size_t>(height),
        [&](std::size_t begin, std::size_t end) {
            std::vector<T> values(columns);
            for (std::size_t slot = begin; slot < end; ++slot) {
                const int y = order[slot];
                float elevation = (0.5f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height)) * kPi;
                float ce = std::cos(elevation), se = std::sin(elevation);
                for (std::size_t x = 0; x < columns; ++x) {
                    values[x] = pixel(elevation, V3{ce * sinA[x], se, ce * cosA[x]}, bands[x]);
                }
                row(y, values.data());
            }
        },
        2);
}

}  // namespace

PanoramaPainter::PanoramaPainter(SceneRecipe recipe, std::uint32_t seed)
    : recipe_(std::move(recipe)), seed_(seed) {
    // broad massifs with sharp ridges on top
    auto massif = CircleProfile(2.4f, 4, false, seed_ ^ 0x1111u);
    auto ridges = CircleProfile(4.5f, 5, true, seed_ ^ 0x1112u);
    farRidge_.resize(massif.size());
    for (std::size_t i = 0; i < massif.size(); ++i) {
        farRidge_[i] = recipe_.mountains ? 0.65f * massif[i] + 0.35f * ridges[i] : massif[i];
    }
    nearRidge_ = CircleProfile(5.5f, 5, true, seed_ ^ 0x2222u);
    dunes_ = CircleProfile(4.0f, 3, false, seed_ ^ 0x3333u);
    coastMask_ = CircleProfile(1.3f, 2, false, seed_ ^ 0x4444u);
    cityDensity_ = CircleProfile(1.8f, 3, false, seed_ ^ 0x5555u);
}

namespace {
Scene MakeScene(const SceneRecipe& recipe, std::uint32_t seed, const std::vector<float>& farRidge,
                const std::vector<float>& nearRidge, const std::vector<float>& dunes,
                const std::vector<float>& coast, const std::vector<float>& city, bool colour) {
    Scene scene{recipe, seed, MakePalette(recipe, seed), farRidge, nearRidge, dunes, coast, city,
                0, 0, 0, 0, colour, 0.002f, nullptr};
    if (recipe.mountains) {
        scene.farAmplitude = (recipe.snow ? 17.0f : 14.0f) * kDeg;
        scene.farBase = 1.0f * kDeg;
        scene.nearAmplitude = 6.0f * kDeg;
        scene.nearBase = 0.3f * kDeg;
    } else {
        scene.farAmplitude = 3.0f * kDeg;
        scene.farBase = 0.4f * kDeg;
    }
    return scene;
}

// The cloud layer for a painting `width` pixels wide, with fewer octaves where a pixel covers
// more sky; none when the prompt took the clouds away.
std::optional<SkyCloudMap> MakeClouds(const Scene& scene, int width) {
    if (!scene.recipe.clouds) return std::nullopt;
    const int octaves = width >= 512 ? 5 : 4;
    return SkyCloudMap(scene.seed, octaves, scene.pal.sunDir.x, scene.pal.sunDir.z,
                       SkyCloudMap::SizeFor(width));
}
}  // namespace

std::vector<float> PanoramaPainter::PaintLinear(int width) const {
    const int height = width / 2;
    const auto w = static_cast<std::size_t>(width);
    std::vector<float> out(w * static_cast<std::size_t>(height) * 3);
    Scene scene = MakeScene(recipe_, seed_, farRidge_, nearRidge_, dunes_, coastMask_, cityDensity_, true);
    scene.pixelAngle = kTwoPi / static_cast<float>(width);
    auto clouds = MakeClouds(scene, width);
    scene.clouds = clouds ? &*clouds : nullptr;
    ForEachRow<Rgb>(
        scene, width, height,
        [&](float elevation, V3 d, const Scene::Column& column) { return scene.Trace(d, elevation, column).colour; },
        [&](int y, const Rgb* colours) {
            float* o = &out[static_cast<std::size_t>(y) * w * 3];
            for (std::size_t x = 0; x < w; ++x) {
                Rgb c = ApplyLook(colours[x], recipe_.look);
                o[x * 3] = c.r;
                o[x * 3 + 1] = c.g;
                o[x * 3 + 2] = c.b;
            }
        });
    return out;
}

std::vector<std::uint8_t> PanoramaPainter::PaintRgb8(int width) const {
    const int height = width / 2;
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint8_t> out(w * static_cast<std::size_t>(height) * 3);
    Scene scene = MakeScene(recipe_, seed_, farRidge_, nearRidge_, dunes_, coastMask_, cityDensity_, true);
    scene.pixelAngle = kTwoPi / static_cast<float>(width);
    auto clouds = MakeClouds(scene, width);
    scene.clouds = clouds ? &*clouds : nullptr;
    const float exposure = recipe_.time == TimeOfDay::Night ? 1.4f : 1.0f;
    const SrgbCurve& toSrgb = SrgbCurve::Get();
    const StyleLook look = recipe_.look;
    ForEachRow<Rgb>(
        scene, width, height,
        [&](float elevation, V3 d, const Scene::Column& column) { return scene.Trace(d, elevation, column).colour; },
        [&](int y, Rgb* colours) {
            // tone-mapped in place first: plain arithmetic that vectorises
            for (std::size_t x = 0; x < w; ++x) colours[x] = ToneMap(ApplyLook(colours[x] * exposure, look));
            std::uint8_t* o = &out[static_cast<std::size_t>(y) * w * 3];
            for (std::size_t x = 0; x < w; ++x) {
                // a little ordered noise keeps smooth skies from banding in 8 bits
                float dither = (Hash01(static_cast<std::int32_t>(x), y, 0, 0x5EEDu) - 0.5f) / 255.0f;
                const Rgb c = colours[x];
                o[x * 3] = static_cast<std::uint8_t>(ApplyContrast(toSrgb(c.r) + dither, look) * 255 + 0.5f);
                o[x * 3 + 1] = static_cast<std::uint8_t>(ApplyContrast(toSrgb(c.g) + dither, look) * 255 + 0.5f);
                o[x * 3 + 2] = static_cast<std::uint8_t>(ApplyContrast(toSrgb(c.b) + dither, look) * 255 + 0.5f);
            }
        });
    return out;
}

std::vector<std::uint16_t> PanoramaPainter::PaintDepth16(int width) const {
    const int height = width / 2;
    const auto w = static_cast<std::size_t>(width);
    std::vector<std::uint16_t> out(w * static_cast<std::size_t>(height));
    Scene scene = MakeScene(recipe_, seed_, farRidge_, nearRidge_, dunes_, coastMask_, cityDensity_, false);
    const float range = std::log(kFarthest / kNearest);
    ForEachRow<float>(
        scene, width, height,
        [&](float elevation, V3 d, const Scene::Column& column) { return scene.Trace(d, elevation, column).distance; },
        [&](int y, const float* distances) {
            std::uint16_t* o = &out[static_cast<std::size_t>(y) * w];
            for (std::size_t x = 0; x < w; ++x) {
                float distance = distances[x];
                float value = 0;
                if (std::isfinite(distance)) {
                    value = 0.04f + 0.96f * Clamp01(1 - std::log(std::max(distance, kNearest) / kNearest) / range);
                }
                o[x] = static_cast<std::uint16_t>(value * 65535 + 0.5f);
            }
        });
    return out;
}

std::vector<std::uint8_t> DepthTo8Bit(const std::vector<std::uint16_t>& depth) {
    std::vector<std::uint8_t> out(depth.size());
    for (std::size_t i = 0; i < depth.size(); ++i) out[i] = static_cast<std::uint8_t>(depth[i] >> 8);
    return out;
}

}  // namespace service
