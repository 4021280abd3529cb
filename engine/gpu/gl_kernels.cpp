/*
 * Wraps a built-in GLSL source string, with its name and kernel list, in a compute shader object
 * made per call.
 */
#include "engine/gpu/gl_kernels.hpp"

#include "engine/gpu/gl_shader_sources.hpp"

namespace engine {

Ref<ComputeShader> GlKernels::PanoramicToCubemap() {
    return MakeObject<ComputeShader>("PanoramicToCubemap", std::vector<std::string>{"CSMain"},
                                     std::string(gl_shader_sources::kPanoramicToCubemapCompute));
}

}  // namespace engine
