#pragma once
// The ground's small scales, shared by the ground kinds of painter_ground.cpp: scattered round
// things (pebbles, boulders, leaves, sparkles) at most one a cell, each
// filtered by the pixel's footprint so that it turns into its mean tone where a pixel covers
// many of them: sharp under the viewer's feet, no speckle towards the horizon.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "service/painter_noise.hpp"
#include "service/painter_scene.hpp"

namespace service::painter {

// Round dots, at most one in each `cell`-metre square (with probability `chance`), of radius
// `radius` * cell: how much of the pixel at (px, pz) they cover, and in `shade` a value in
// [0, 1) that tells one dot from another (its own hue or brightness) and, in `lit`, how far the
// point is towards the dot's sunny side (-1..1, for a rounded look).
struct Scatter {
    float cover = 0, shade = 0, lit = 0;
};
inline Scatter Scattered(float px, float pz, float cell, float radius, float chance, float footprint, std::uint32_t seed) {
    const float mean = chance * 3.14159f * radius * radius;
    if (footprint >= cell) return {mean, 0.5f, 0};
    const float fx = px / cell, fz = pz / cell;
    const auto ix = static_cast<std::int32_t>(std::floor(fx)), iz = static_cast<std::int32_t>(std::floor(fz));
    if (Hash01(ix, iz, 0, seed) >= chance) return {mean * Smoothstep(0.0f, 1.0f, footprint / cell), 0.5f, 0};
    const float cx = 0.5f + (Hash01(ix, iz, 1, seed) - 0.5f) * (1 - 2 * radius);
    const float cz = 0.5f + (Hash01(ix, iz, 2, seed) - 0.5f) * (1 - 2 * radius);
    const float r = radius * (0.6f + 0.8f * Hash01(ix, iz, 3, seed));
    const float dx = fx - static_cast<float>(ix) - cx, dz = fz - static_cast<float>(iz) - cz;
    const float d = std::sqrt(dx * dx + dz * dz);
    const float edge = std::max(footprint / cell, 0.02f);
    const float inside = std::clamp((r - d) / edge + 0.5f, 0.0f, 1.0f);
    // towards the horizon the dots blend into their mean coverage
    const float blend = Smoothstep(0.0f, 1.0f, footprint / cell);
    return {inside * (1 - blend) + mean * blend, Hash01(ix, iz, 4, seed), std::clamp(-(dx + dz) / std::max(r, 1e-3f), -1.0f, 1.0f)};
}

}  // namespace service::painter
