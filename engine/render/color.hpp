#pragma once
// Colours: `Color` with float channels from 0 to 1 (what sampling returns and shaders take) and
// `Color32` with 8-bit channels (what RGBA32 textures store), plus the sRGB transfer functions
// used when the project renders in linear colour space.

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace engine {

struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    constexpr Color() = default;
    constexpr Color(float red, float green, float blue, float alpha = 1.0f)
        : r(red), g(green), b(blue), a(alpha) {}

    static constexpr Color White() { return {1, 1, 1, 1}; }
    static constexpr Color Black() { return {0, 0, 0, 1}; }
    static constexpr Color Clear() { return {0, 0, 0, 0}; }

    bool operator==(const Color&) const = default;
};

struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;

    constexpr Color32() = default;
    constexpr Color32(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                      std::uint8_t alpha = 255)
        : r(red), g(green), b(blue), a(alpha) {}

    bool operator==(const Color32&) const = default;
};

// 0..1 to 0..255, rounded to nearest (values outside 0..1 are clamped).
inline std::uint8_t ToByte(float channel) {
    return static_cast<std::uint8_t>(std::clamp(channel, 0.0f, 1.0f) * 255.0f + 0.5f);
}
inline Color32 ToColor32(const Color& c) { return {ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a)}; }
inline Color ToColor(const Color32& c) {
    constexpr float k = 1.0f / 255.0f;
    return {c.r * k, c.g * k, c.b * k, c.a * k};
}

// The sRGB decoding curve (IEC 61966-2-1) for one channel in 0..1.
inline float GammaToLinearSpace(float value) {
    if (value <= 0.04045f) return value / 12.92f;
    return std::pow((value + 0.055f) / 1.055f, 2.4f);
}
// The sRGB encoding curve, inverse of GammaToLinearSpace.
inline float LinearToGammaSpace(float value) {
    if (value <= 0.0031308f) return value * 12.92f;
    return 1.055f * std::pow(value, 1.0f / 2.4f) - 0.055f;
}

// Red, green and blue from gamma to linear space; alpha unchanged.
inline Color GammaToLinear(const Color& c) {
    return {GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b), c.a};
}

}  // namespace engine
