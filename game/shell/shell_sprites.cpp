/*
 * Draws small icons from geometry instead of image files. A name selects a point test, the
 * rasteriser samples it over the pixel grid to get soft-edged alpha, and the result is flipped and
 * wrapped in a texture and a sprite. Shapes are written in pixel units on the 96 x 96 grid with y
 * growing downwards.
 */
#include "game/shell/shell_sprites.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>

#include "engine/core/resources.hpp"

namespace game {
namespace {

using Vec = std::array<float, 2>;

// Distance from p to the segment a-b. t is p's projection along the segment, clamped to 0..1 so
// that a point beyond an end is measured to that end. The two ends must differ, as their squared
// distance is the divisor.
float Segment(Vec p, Vec a, Vec b) {
    const float vx = b[0] - a[0], vy = b[1] - a[1];
    const float t = std::clamp(((p[0] - a[0]) * vx + (p[1] - a[1]) * vy) / (vx * vx + vy * vy), 0.0f, 1.0f);
    return std::hypot(p[0] - a[0] - t * vx, p[1] - a[1] - t * vy);
}

// Even-odd test, any winding.
bool InsidePolygon(Vec p, const std::vector<Vec>& poly) {
    bool inside = false;
    // j trails i by one vertex and starts at the last, so the closing edge is tested too.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        // The first test passes only for edges that cross the sample's height, which also keeps
        // horizontal edges, with their zero divisor, out of the division below.
        if ((poly[i][1] > p[1]) != (poly[j][1] > p[1]) &&
            p[0] < (poly[j][0] - poly[i][0]) * (p[1] - poly[i][1]) / (poly[j][1] - poly[i][1]) + poly[i][0]) {
            inside = !inside;
        }
    }
    return inside;
}

// Coverage of each pixel by `inside`, 4 x 4 samples a pixel, as white with that alpha.
std::vector<std::uint8_t> Rasterise(const std::function<bool(Vec)>& inside) {
    constexpr int n = ShellSprites::kSize;
    std::vector<std::uint8_t> rgba(std::size_t(n) * n * 4, 255);
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) hits += inside({x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4});
            // Only alpha is written, since the buffer starts as opaque white: 16 hits give 255, 8
            // give 127 and none give 0.
            rgba[(std::size_t(y) * n + x) * 4 + 3] = std::uint8_t(hits * 255 / 16);
        }
    }
    return rgba;
}

// The speaker: a box and its cone, on the left half.
bool Speaker(Vec p) {
    if (p[0] >= 14 && p[0] <= 32 && p[1] >= 36 && p[1] <= 60) return true;
    return InsidePolygon(p, {{30, 36}, {52, 16}, {52, 80}, {30, 60}});
}

// An arc centred at (50, 48), level with the middle of the speaker. Taking |dy| folds the lower
// half onto the upper, so one angle limit of 0.85 radians (about 49 degrees) serves both. Radius
// 16 with thickness 6 covers distances between 13 and 19.
bool Wave(Vec p, float radius, float thickness) {
    const float dx = p[0] - 50, dy = p[1] - 48;
    const float angle = std::atan2(std::abs(dy), dx);
    return dx > 0 && angle < 0.85f && std::abs(std::hypot(dx, dy) - radius) < thickness / 2;
}

}  // namespace

std::vector<std::uint8_t> ShellSprites::Paint(std::string_view name) {
    if (name == "unmute") {
        return Rasterise([](Vec p) { return Speaker(p) || Wave(p, 16, 6) || Wave(p, 30, 6); });
    }
    if (name == "mute") {
        return Rasterise([](Vec p) {
            return Speaker(p) || Segment(p, {62, 34}, {84, 62}) < 3.5f || Segment(p, {62, 62}, {84, 34}) < 3.5f;
        });
    }
    if (name == "triangle") return Rasterise([](Vec p) { return InsidePolygon(p, {{30, 48}, {66, 22}, {66, 74}}); });
    if (name == "triangle-right") {
        return Rasterise([](Vec p) { return InsidePolygon(p, {{66, 48}, {30, 22}, {30, 74}}); });
    }
    if (name == "car") {
        // A side view: body, cabin with a window cut out, two wheels.
        return Rasterise([](Vec p) {
            const bool wheel = std::hypot(p[0] - 26, p[1] - 64) < 9 || std::hypot(p[0] - 70, p[1] - 64) < 9;
            const bool body = InsidePolygon(p, {{6, 62}, {8, 50}, {22, 46}, {34, 34}, {62, 34}, {76, 46}, {90, 50}, {90, 62}});
            const bool window = InsidePolygon(p, {{30, 46}, {37, 38}, {59, 38}, {67, 46}});
            const bool arch = std::hypot(p[0] - 26, p[1] - 64) < 11 || std::hypot(p[0] - 70, p[1] - 64) < 11;
            // The arch radius of 11 against the wheel's 9 leaves a clear ring two pixels wide
            // between wheel and body.
            return wheel || (body && !window && !arch);
        });
    }
    return {};
}

engine::Ref<engine::Sprite> ShellSprites::Make(std::string_view name) {
    auto pixels = Paint(name);
    // An unknown name ends here with an empty reference, before the row copy indexes into the
    // pixels.
    if (pixels.empty()) return {};
    // Textures keep the bottom row first.
    constexpr std::size_t row = std::size_t(kSize) * 4;
    std::vector<std::uint8_t> flipped(pixels.size());
    // Source row 95 lands in row 0, and row 0 in row 95.
    for (int y = 0; y < kSize; ++y) std::copy_n(&pixels[std::size_t(kSize - 1 - y) * row], row, &flipped[std::size_t(y) * row]);
    auto texture = engine::Texture2D::FromPixels(kSize, kSize, engine::TextureFormat::RGBA32, std::move(flipped));
    texture->SetName(std::string(name));
    auto sprite = engine::Sprite::Create(texture, {0, 0, float(kSize), float(kSize)}, {0.5f, 0.5f});
    sprite->SetName(std::string(name));
    return sprite;
}

void ShellSprites::Register() {
    for (const char* name : {"mute", "unmute", "triangle", "triangle-right", "car"}) {
        // Capturing the bare pointer is enough, because it points to a string literal that
        // outlives the loop.
        engine::Resources::Register(name, [name] { return engine::Ref<engine::Object>(Make(name)); });
    }
}

}  // namespace game
