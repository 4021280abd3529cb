#pragma once
// Texel addressing shared by the samplers of CPU textures: the texel index under a coordinate and
// the wrap of an index that falls outside the texture.

#include <algorithm>
#include <cmath>

#include "engine/render/texture.hpp"

namespace engine {

// floor(value) as a texel index with its fraction; non-finite and far-off coordinates land on a
// finite index.
inline int TexelFloor(float value, float& fraction) {
    if (!std::isfinite(value)) {
        fraction = 0.0f;
        return 0;
    }
    float f = std::floor(value);
    fraction = value - f;
    return int(std::clamp(f, -1073741824.0f, 1073741824.0f));
}

// `index` brought into [0, size) by clamping or repeating.
inline int WrapTexel(int index, int size, TextureWrapMode mode) {
    if (index >= 0 && index < size) return index;
    if (mode == TextureWrapMode::Clamp) return index < 0 ? 0 : size - 1;
    int r = index % size;
    return r < 0 ? r + size : r;
}

}  // namespace engine
