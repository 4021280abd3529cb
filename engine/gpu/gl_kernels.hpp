#pragma once
// The compute kernel assets of the OpenGL device, as ComputeShader objects whose source is GLSL.

#include "engine/core/object.hpp"
#include "engine/render/compute_shader.hpp"

namespace engine {

class GlKernels {
public:
    // "PanoramicToCubemap" with the one kernel "CSMain": binds "_PanoramicTexture" (2D, RGBA32
    // sRGB) and "_CubemapTexture" (2D array of 6 slices with random write), reads "_Size"; 8 x 8
    // threads per group, one group per face in z. Writes texel (x, y) of slice f with the
    // panorama sample of the direction of that cube texel, as the CPU conversion does.
    static Ref<ComputeShader> PanoramicToCubemap();
};

}  // namespace engine
