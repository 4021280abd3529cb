#pragma once
// The painter's integer hash and value noise, shared by the panorama painter and its cloud map.
// Everything here is a pure function of its arguments, so paintings stay the same byte for byte.

#include <cmath>
#include <cstdint>

namespace service::painter {

inline std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t z, std::uint32_t seed) {
    std::uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ z * 0xCB1AB31Fu ^ seed * 0x9E3779B9u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 13;
    return h;
}

inline float Hash01(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed) {
    return static_cast<float>(Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
                                   static_cast<std::uint32_t>(z), seed) >>
                              8) *
           (1.0f / 16777216.0f);
}

inline float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

// Value noise in [0, 1).
inline float Noise2(float x, float y, std::uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y);
    auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy);
    float tx = Fade(x - fx), ty = Fade(y - fy);
    float a = Hash01(ix, iy, 0, seed), b = Hash01(ix + 1, iy, 0, seed);
    float c = Hash01(ix, iy + 1, 0, seed), d = Hash01(ix + 1, iy + 1, 0, seed);
    return (a + (b - a) * tx) + ((c + (d - c) * tx) - (a + (b - a) * tx)) * ty;
}

inline float Noise3(float x, float y, float z, std::uint32_t seed) {
    float fz = std::floor(z);
    auto iz = static_cast<std::uint32_t>(static_cast<std::int32_t>(fz));
    float tz = Fade(z - fz);
    float a = Noise2(x, y, seed ^ (iz * 0x68E31DA4u));
    float b = Noise2(x, y, seed ^ ((iz + 1) * 0x68E31DA4u));
    return a + (b - a) * tz;
}

inline float Fbm2(float x, float y, int octaves, std::uint32_t seed) {
    float sum = 0, amplitude = 0.5f, norm = 0;
    for (int i = 0; i < octaves; ++i) {
        sum += Noise2(x, y, seed + static_cast<std::uint32_t>(i) * 1013u) * amplitude;
        norm += amplitude;
        float nx = x * 1.6f - y * 1.2f, ny = x * 1.2f + y * 1.6f;  // rotate to hide the grid
        x = nx + 17.3f;
        y = ny + 5.1f;
        amplitude *= 0.5f;
    }
    return sum / norm;
}

}  // namespace service::painter
