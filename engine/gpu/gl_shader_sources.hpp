#pragma once
// GLSL of the device's programs, written once for OpenGL 4.3 core and OpenGL ES 3.1: the body
// of each stage without its #version line, which the device puts in front (with default
// precisions on ES). Texture lookups that must agree with the CPU kernels texel for texel
// (panorama to cube, depth displacement) filter by hand with texelFetch and float weights, as
// Texture2D::GetPixelBilinear does, instead of relying on the rasteriser's fixed-point filtering.

#include <string>
#include <string_view>

namespace engine::gl_shader_sources {

// The version line and default precisions of the context's shading language.
std::string Preamble(bool gles);

// Every sampler N may come with ints N_Decoded (GL decodes the texture from sRGB) and
// N_RepeatU / N_RepeatV (the texture's wrap modes), which the device sets when they exist.

// Full-screen triangle from gl_VertexID; `vDirection` is the world direction through the pixel.
extern const std::string_view kSkyVertex;
// "Vellacor/SkyboxCubemap": "_Tex", "_Tint", "_Exposure", "_Rotation".
extern const std::string_view kSkyCubemapFragment;
// "Skybox/Panoramic": "_MainTex" (equirectangular), "_Tint", "_Exposure", "_Rotation".
extern const std::string_view kSkyPanoramicFragment;
// "Vellacor/DepthMesh": "_DepthMap", "_DepthScale", "_DepthMode" in the vertex stage (outputs
// `vDisplaced`, the object-space position after displacement, for transform feedback).
extern const std::string_view kDepthMeshVertex;
// "_MainTex" cube sampled along the undisplaced direction.
extern const std::string_view kDepthMeshFragment;
// "Vellacor/Lit": up to eight lights (directional, point, spot: "uLightCount", "uLightPosition",
// "uLightDirection", "uLightColor") with Lambert diffuse and Blinn highlights, spherical-harmonic
// ambient, the reflection cube and the material's emission on top.
extern const std::string_view kLitVertex;
extern const std::string_view kLitFragment;
// "Vellacor/Unlit" (with the lit vertex stage): "_MainTex" times "_Color".
extern const std::string_view kUnlitFragment;
// Full-screen copy of a 2D texture into a render target (format conversion).
extern const std::string_view kBlitVertex;
extern const std::string_view kBlitFragment;

// The panorama-to-cube kernel "CSMain": 8 x 8 threads per group, one group per face in z,
// "_PanoramicTexture" (sampler2D, binding 0), "_CubemapTexture" (rgba8 image2DArray, binding 0),
// "_Size" (int).
extern const std::string_view kPanoramicToCubemapCompute;

}  // namespace engine::gl_shader_sources
