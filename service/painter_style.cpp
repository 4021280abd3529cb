/*
 * Bends view rays before a scene is traced and turns the traced colours into styled sRGB bytes
 * afterwards. A bent ray carries its direction, tangent and panorama column together, so all three
 * describe the same view. Colours go through exposure, grade, tone curve and sRGB first, and the
 * paper, pencil and grain treatments then work on display values. Edges are drawn over finished
 * bytes and compare neighbouring rows of distances, so they come after the rows. Texture comes
 * from hashes and noise of position, which makes a repaint identical.
 */
#include "service/painter_style.hpp"

#include <array>
#include <cmath>

#include "engine/async/worker_pool.hpp"
#include "service/painter_noise.hpp"

namespace service::painter {
namespace {

// Compresses each linear channel with a filmic curve: 1.0 becomes about 0.78, and inputs from
// about 8 upwards clamp to 1. The result is still linear and needs the sRGB curve.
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
        // A function-local static is built once, on first use, even if several threads arrive
        // together.
        static const SrgbCurve curve;
        return curve;
    }
    float operator()(float v) const {
        float f = Clamp01(v) * kSize;
        // The index stops one short of the end because the lookup also reads i + 1. For v = 1, i
        // is 4095 and frac is 1, which gives exactly the last entry.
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

constexpr float kLogRange = 12.43f;  // log(500000 m / 2 m): everything past it counts as sky

}  // namespace

// Tint comes first, so the grey that saturation pulls towards is that of the tinted colour.
// Saturation above 1 can push a channel below zero, hence the final clamp.
Rgb ApplyGrade(Rgb c, const StyleLook& look) {
    c = c * look.tint;
    float l = Luma(c);
    c = Rgb{l, l, l} + (c + Rgb{-l, -l, -l}) * look.saturation;
    return {std::max(c.r, 0.0f), std::max(c.g, 0.0f), std::max(c.b, 0.0f)};
}

StyleWarp::StyleWarp(const StyleLook& look, int width, float viewAngle)
    : width_(width), viewAngle_(viewAngle), facets_(look.facets), brush_(look.brush) {
    // The facet size is in degrees and is rounded to a whole number of cells: 10 gives 36 around
    // and 18 up. The minimums keep huge facets from collapsing the grid.
    if (facets_ > 0) {
        facetsAround_ = std::max(8, static_cast<int>(std::lround(360.0f / facets_)));
        facetsUp_ = std::max(4, static_cast<int>(std::lround(180.0f / facets_)));
    }
}

// Facets take precedence over brush strokes. The brush path expects sinA and cosA of the world
// angle, with viewAngle_ already included, since it subtracts that again to find the column.
StyleWarp::Ray StyleWarp::At(int x, float elevation, float sinA, float cosA) const {
    if (facets_ > 0) {
        // flat triangles: every pixel of a facet looks at the facet's middle
        const float turn = (static_cast<float>(x) + 0.5f) / static_cast<float>(width_);
        const float u = turn * static_cast<float>(facetsAround_);
        const float v = (elevation / kPi + 0.5f) * static_cast<float>(facetsUp_);
        const float fi = std::floor(u), fj = std::floor(v);
        const float fu = u - fi, fv = v - fj;
        const auto i = static_cast<std::int32_t>(fi), j = static_cast<std::int32_t>(fj);
        float cu, cv;
        int half;
        // Neighbouring cells are cut along opposite diagonals, and the thirds are the triangles'
        // centroids. With 10 degree facets, u = 18.2 and v = 10.3 fall in an even cell with fu +
        // fv = 0.5, so the ray goes to (18.33, 10.33): 3.3 degrees right of the middle and 13.3
        // degrees up.
        if (((i + j) & 1) == 0) {
            half = fu + fv < 1 ? 0 : 1;
            cu = fi + (half == 0 ? 1.0f / 3 : 2.0f / 3);
            cv = fj + (half == 0 ? 1.0f / 3 : 2.0f / 3);
        } else {
            half = fu > fv ? 0 : 1;
            cu = fi + (half == 0 ? 2.0f / 3 : 1.0f / 3);
            cv = fj + (half == 0 ? 1.0f / 3 : 2.0f / 3);
        }
        const float ct = Fract(cu / static_cast<float>(facetsAround_));
        // Stopping just short of the poles keeps the tangent finite, at most about 48.
        const float ce = std::clamp((cv / static_cast<float>(facetsUp_) - 0.5f) * kPi, -1.55f, 1.55f);
        const float angle = ct * kTwoPi - kPi + viewAngle_;
        // The column is the centroid's, not the pixel's, so the scenery looked up there matches
        // the bent ray.
        const int column = std::min(width_ - 1, static_cast<int>(ct * static_cast<float>(width_)));
        const std::int32_t wrapped = ((i % facetsAround_) + facetsAround_) % facetsAround_;
        const float shade = 0.94f + 0.12f * Hash01(wrapped, j, half, 0xFACEu);
        return {{std::cos(ce) * std::sin(angle), std::sin(ce), std::cos(ce) * std::cos(angle)}, std::tan(ce), column, shade};
    }
    // brush strokes: a smooth flow moves the view a little; the stroke's grain shades it
    const float ce0 = std::cos(elevation), se0 = std::sin(elevation);
    V3 d{ce0 * sinA, se0, ce0 * cosA};
    const float k = 38;
    const float amount = 0.0065f * brush_;
    // Noise is sampled on the unit sphere, so the flow has no seam where the panorama wraps.
    // Separate seeds let the axes drift independently.
    V3 w{d.x + amount * Gradient3(d.x * k, d.y * k, d.z * k, 0xB1u), d.y + amount * 0.6f * Gradient3(d.x * k, d.y * k, d.z * k, 0xB2u),
         d.z + amount * Gradient3(d.x * k, d.y * k, d.z * k, 0xB3u)};
    w = Normalize(w);
    const float e = std::asin(std::clamp(w.y, -0.9999f, 0.9999f));
    const float angle = std::atan2(w.x, w.z) - viewAngle_;
    int column = static_cast<int>(Fract((angle + kPi) / kTwoPi) * static_cast<float>(width_));
    // Fract can round up to exactly 1 for a tiny negative input, which would give column width_;
    // the modulo brings it back to 0.
    column = ((column % width_) + width_) % width_;
    // The vertical frequency is a sixth of the horizontal one, which stretches the grain into
    // upright strokes.
    const float grain = Smooth3(d.x * 420, d.y * 70, d.z * 420, 0xB4u) - 0.5f;
    return {w, std::tan(e), column, 1 + brush_ * 0.22f * grain};
}

StyleFinish::StyleFinish(const StyleLook& look, int width) : look_(look), width_(width) {}

// Equal steps mean equal ratios of distance: each doubling adds about 3654. Anything nearer than
// kNearest encodes as 0, finite values stop at 65534, and 65535 is left for the sky.
std::uint16_t StyleFinish::EncodeDistance(float metres) {
    if (!std::isfinite(metres)) return 65535;
    const float v = std::log(std::max(metres, kNearest) / kNearest) / kLogRange;
    return static_cast<std::uint16_t>(Clamp01(v) * 65534 + 0.5f);
}

// Overwrites `colours` with the tone-mapped row, so the linear values are gone afterwards. `out`
// must hold three bytes per pixel.
void StyleFinish::Row(int y, Rgb* colours, float exposure, std::uint8_t* out) const {
    const SrgbCurve& toSrgb = SrgbCurve::Get();
    const auto w = static_cast<std::size_t>(width_);
    for (std::size_t x = 0; x < w; ++x) colours[x] = ToneMap(ApplyGrade(colours[x] * exposure, look_));
    const float steps = static_cast<float>(look_.toneSteps);
    // A treatment added to the loop below must also be tested here, or it is skipped when used
    // alone.
    if (steps <= 1 && look_.wash <= 0 && look_.hatching <= 0 && look_.grain <= 0 && look_.facets <= 0) {
        // the plain grade alone: a loop without the treatments' branches
        const float k = look_.contrast;
        for (std::size_t x = 0; x < w; ++x) {
            const float dither = (Hash01(static_cast<std::int32_t>(x), y, 0, 0x5EEDu) - 0.5f) / 255.0f;
            const Rgb c = colours[x];
            out[x * 3] = static_cast<std::uint8_t>(Clamp01((toSrgb(c.r) - 0.5f) * k + 0.5f + dither) * 255 + 0.5f);
            out[x * 3 + 1] = static_cast<std::uint8_t>(Clamp01((toSrgb(c.g) - 0.5f) * k + 0.5f + dither) * 255 + 0.5f);
            out[x * 3 + 2] = static_cast<std::uint8_t>(Clamp01((toSrgb(c.b) - 0.5f) * k + 0.5f + dither) * 255 + 0.5f);
        }
        return;
    }
    // Exactly 900 hatch periods span the width, so the pattern scales with the picture and meets
    // itself at the wrap.
    const float linesPerPixel = 900.0f / static_cast<float>(width_);
    const Rgb paper{0.95f, 0.93f, 0.88f};
    for (std::size_t x = 0; x < w; ++x) {
        // a little ordered noise keeps smooth skies from banding in 8 bits
        // (flat facets stay flat: they have no smooth ramps to band)
        const float dither = look_.facets > 0 ? 0.0f : (Hash01(static_cast<std::int32_t>(x), y, 0, 0x5EEDu) - 0.5f) / 255.0f;
        Rgb c{toSrgb(colours[x].r), toSrgb(colours[x].g), toSrgb(colours[x].b)};
        if (steps > 1) {
            // soft tone steps: flat areas of light with narrow smooth ramps between them
            const float l = std::max(Luma(c), 1e-3f);
            const float f = l * steps;
            // With 5 steps, luma 0.44 gives f = 2.2 and drops to 0.4, while 0.56 gives 2.8 and
            // rises to 0.6. Luma below 0.06 goes to black.
            const float q = (std::floor(f) + Smoothstep(0.3f, 0.7f, Fract(f))) / steps;
            c = c * std::min(q / l, 3.0f);
        }
        c = {Clamp01((c.r - 0.5f) * look_.contrast + 0.5f), Clamp01((c.g - 0.5f) * look_.contrast + 0.5f),
             Clamp01((c.b - 0.5f) * look_.contrast + 0.5f)};
        if (look_.wash > 0) {
            const float grain = Hash01(static_cast<std::int32_t>(x), y, 3, 0xA7u) - 0.5f;
            // Integer division gives each 3 by 3 block of pixels one value, a coarser mottling
            // than the grain.
            const float pool = Hash01(static_cast<std::int32_t>(x) / 3, y / 3, 4, 0xA8u) - 0.5f;
            c = Mix(c, paper, 0.14f * look_.wash);
            c = c * (1 + (grain * 0.05f + pool * 0.04f) * look_.wash);
        }
        if (look_.hatching > 0) {
            const float lum = Luma(c);
            const float dark = 1 - lum;
            const float u1 = (static_cast<float>(x) + static_cast<float>(y)) * linesPerPixel;
            const float u2 = (static_cast<float>(x) - static_cast<float>(y)) * linesPerPixel;
            const float h1 = FilteredPulse(u1, 0.35f, linesPerPixel), h2 = FilteredPulse(u2, 0.35f, linesPerPixel);
            // The second direction joins only in darker tones, making cross-hatching: at darkness
            // 0.7 the first is at full strength and the second at half.
            const float ink = 0.6f * (h1 * Smoothstep(0.3f, 0.6f, dark) + h2 * Smoothstep(0.55f, 0.85f, dark));
            Rgb pencil = paper * ((0.6f + 0.4f * Smoothstep(0.1f, 0.9f, lum)) * (1 - ink * look_.hatching));
            c = Mix(c, pencil, look_.hatching);
        }
        if (look_.grain > 0) {
            const float g = (Hash01(static_cast<std::int32_t>(x), y, 5, 0x6Au) - 0.5f) * look_.grain;
            c = c + Rgb{g, g, g};
        }
        out[x * 3] = static_cast<std::uint8_t>(Clamp01(c.r + dither) * 255 + 0.5f);
        out[x * 3 + 1] = static_cast<std::uint8_t>(Clamp01(c.g + dither) * 255 + 0.5f);
        out[x * 3 + 2] = static_cast<std::uint8_t>(Clamp01(c.b + dither) * 255 + 0.5f);
    }
}

// Each worker writes only its own rows of `rgb` and merely reads `distance`, so the split does not
// affect the result.
void StyleFinish::Edges(const std::vector<std::uint16_t>& distance, std::vector<std::uint8_t>& rgb) const {
    const int width = width_, height = width_ / 2;
    const auto w = static_cast<std::size_t>(width);
    const float ink = std::max(look_.outline, look_.hatching * 0.8f);
    engine::ParallelFor(
        static_cast<std::size_t>(height),
        [&](std::size_t begin, std::size_t end) {
            for (std::size_t y = begin; y < end; ++y) {
                // Rows stop at the top and bottom, where a pixel is compared with itself and
                // yields no jump; columns wrap around.
                const std::size_t up = y > 0 ? y - 1 : y, down = y + 1 < static_cast<std::size_t>(height) ? y + 1 : y;
                for (std::size_t x = 0; x < w; ++x) {
                    const std::size_t left = x > 0 ? x - 1 : w - 1, right = x + 1 < w ? x + 1 : 0;
                    const float here = distance[y * w + x];
                    // only the nearer side of a jump is drawn, so lines sit on the silhouette
                    float jump = 0;
                    for (std::size_t n : {y * w + left, y * w + right, up * w + x, down * w + x}) {
                        jump = std::max(jump, static_cast<float>(distance[n]) - here);
                    }
                    // The codes are logarithmic, so these limits are ratios: a line starts when
                    // the neighbour is about 1.19 times as far and is full at about 1.83. From 10
                    // m to 20 m draws fully, from 100 m to 110 m not at all.
                    const float edge = Smoothstep(900.0f, 3200.0f, jump);
                    if (edge <= 0) continue;
                    std::uint8_t* p = &rgb[(y * w + x) * 3];
                    // Neon adds light, cyan in the upper half and magenta below, and replaces the
                    // dark ink line.
                    if (look_.neon > 0) {
                        const float k = edge * look_.neon;
                        const bool low = y > static_cast<std::size_t>(height) / 2;
                        const float glow[3] = {low ? 1.0f : 0.2f, low ? 0.2f : 0.95f, 1.0f};
                        for (int i = 0; i < 3; ++i) {
                            p[i] = static_cast<std::uint8_t>(std::min(255.0f, static_cast<float>(p[i]) + 255 * glow[i] * k));
                        }
                    } else {
                        const float keep = 1 - edge * ink;
                        for (int i = 0; i < 3; ++i) p[i] = static_cast<std::uint8_t>(static_cast<float>(p[i]) * keep + 0.5f);
                    }
                }
            }
        },
        16);
}

}  // namespace service::painter
