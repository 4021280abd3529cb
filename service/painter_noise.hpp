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

namespace service::painter {

// Gradient noise in about [-1, 1]: unlike value noise it shows no square lattice when a
// threshold or a steep ramp is applied to it (snow lines, shore lines, cloud edges).
inline float Gradient3(float x, float y, float z, std::uint32_t seed) {
    float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    auto ix = static_cast<std::int32_t>(fx), iy = static_cast<std::int32_t>(fy), iz = static_cast<std::int32_t>(fz);
    float rx = x - fx, ry = y - fy, rz = z - fz;
    auto corner = [&](std::int32_t dx, std::int32_t dy, std::int32_t dz) {
        std::uint32_t h = Hash(static_cast<std::uint32_t>(ix + dx), static_cast<std::uint32_t>(iy + dy),
                               static_cast<std::uint32_t>(iz + dz), seed);
        // twelve edge directions of a cube, as in improved Perlin noise
        float px = rx - static_cast<float>(dx), py = ry - static_cast<float>(dy), pz = rz - static_cast<float>(dz);
        switch (h % 12u) {
        case 0: return px + py;
        case 1: return -px + py;
        case 2: return px - py;
        case 3: return -px - py;
        case 4: return px + pz;
        case 5: return -px + pz;
        case 6: return px - pz;
        case 7: return -px - pz;
        case 8: return py + pz;
        case 9: return -py + pz;
        case 10: return py - pz;
        default: return -py - pz;
        }
    };
    float u = Fade(rx), v = Fade(ry), w = Fade(rz);
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    float x00 = lerp(corner(0, 0, 0), corner(1, 0, 0), u), x10 = lerp(corner(0, 1, 0), corner(1, 1, 0), u);
    float x01 = lerp(corner(0, 0, 1), corner(1, 0, 1), u), x11 = lerp(corner(0, 1, 1), corner(1, 1, 1), u);
    return lerp(lerp(x00, x10, v), lerp(x01, x11, v), w);
}

// Gradient noise remapped to about [0, 1].
inline float Smooth3(float x, float y, float z, std::uint32_t seed) { return 0.5f + 0.5f * Gradient3(x, y, z, seed); }

// Octaves of gradient noise in about [0, 1]; octaves finer than `footprint` (the size of a pixel
// in the same units) fade out instead of aliasing into speckle and blocks.
inline float Fbm3(float x, float y, float z, int octaves, float footprint, std::uint32_t seed) {
    float sum = 0, amplitude = 0.5f, norm = 0, frequency = 1;
    for (int i = 0; i < octaves; ++i) {
        float keep = 1 - std::fmin(std::fmax((footprint * frequency - 0.25f) * 4.0f, 0.0f), 1.0f);
        if (keep <= 0) break;
        sum += Gradient3(x * frequency, y * frequency, z * frequency, seed + static_cast<std::uint32_t>(i) * 7919u) *
               amplitude * keep;
        norm += amplitude;
        frequency *= 2.03f;
        amplitude *= 0.5f;
    }
    return norm > 0 ? 0.5f + 0.5f * sum / norm * 1.4f : 0.5f;
}

// The mean of a periodic pulse (1 for the first `duty` of each unit, else 0) over a box `width`
// wide around `x`: stripes, windows and hatching that turn into their mean tone when they get
// finer than a pixel instead of into moire.
inline float FilteredPulse(float x, float duty, float width) {
    auto integral = [duty](float t) { float f = std::floor(t); return f * duty + std::fmin(t - f, duty); };
    width = std::fmax(width, 1e-4f);
    return (integral(x + width * 0.5f) - integral(x - width * 0.5f)) / width;
}

}  // namespace service::painter
