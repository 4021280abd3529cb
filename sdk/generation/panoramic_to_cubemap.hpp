#pragma once
// Turns an equirectangular panorama (2:1, 360 by 180 degrees) into the cube texture of the sky:
// with the compute kernel "CSMain" on a device that runs compute shaders, otherwise on the CPU.
// Faces are +X, -X, +Y, -Y, +Z, -Z; texel (x, y) of a face, y = 0 its top row, shows the
// panorama in the direction GetDirectionForCubemapFace gives, sampled bilinearly at the
// ConvertDirectionToUV of that direction with horizontal wrap-around. In linear colour space the
// sampled red, green and blue are turned from gamma to linear (and the cube texture is marked
// linear, so it is not decoded a second time).
//
// The CPU path keeps the per-texel formulas but not their cost: the texels' panorama taps and
// weights for a face size and panorama size are worked out from them once and cached (48 MB for
// 2048 faces; the cache keeps the most recently used tables within a budget of bytes), rows run
// in parallel, and the sampling uses fixed-point weights fine enough to stay
// within 1/255 of exact float arithmetic (panorama_row_kernel.hpp).

#include <cstddef>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "engine/core/object.hpp"
#include "engine/render/compute_shader.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/texture_2d.hpp"

namespace vellacor {

class PanoramicToCubemap {
public:
    // The kernel path when the device supports compute shaders and `computeShader` is set, the
    // CPU path otherwise. The caller owns the result; the panorama is left as it is.
    static engine::Ref<engine::Cubemap> Convert(const engine::Ref<engine::Texture2D>& panoramicTexture,
                                                const engine::Ref<engine::ComputeShader>& computeShader,
                                                int size);
    // The CPU path; the panorama must be readable and at most 65535 pixels a side.
    static engine::Ref<engine::Cubemap> Convert(const engine::Ref<engine::Texture2D>& panoramicTexture,
                                                int size);

    // The CPU path's cache of sampling tables: what it holds now, and the most it may hold (the
    // tables of 2048 faces with those of a preview size; tables larger than the budget are
    // freed when their conversion ends).
    static constexpr std::size_t kTableCacheBudget = 64u << 20;
    static std::size_t CachedTableBytes();
    static void SetTableCacheBudget(std::size_t bytes);

    // Unit direction of texel (x, y) of `face` (0..5); the zero vector for another face number.
    static glm::vec3 GetDirectionForCubemapFace(int x, int y, int size, int face);
    // u = atan2(z, x) / (-2 pi) + 1.5 (between 1 and 2, used modulo 1), v = asin(y) / pi + 0.5.
    static glm::vec2 ConvertDirectionToUV(const glm::vec3& direction);
};

}  // namespace vellacor
