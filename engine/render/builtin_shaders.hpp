#pragma once
// The shaders every device provides, with the properties materials of the app rely on. They are
// in the shader registry from the first Shader::Find on.

#include <string_view>

namespace engine::builtin_shaders {

// Sky from a cube texture: "_Tex" (cube, main texture), "_Tint", "_Exposure", "_Rotation".
inline constexpr std::string_view kSkyboxCubemap = "Vellacor/SkyboxCubemap";
// Sphere around the viewer pushed in or out by a depth map: "_MainTex" (cube), "_DepthMap" (2D),
// "_DepthScale" (float), "_DepthMode" (int; 1 = displace by the depth map, 0 = vertices as they are).
inline constexpr std::string_view kDepthMesh = "Vellacor/DepthMesh";
// Sky from an equirectangular panorama: "_MainTex" (2D), "_Tint", "_Exposure", "_Rotation".
inline constexpr std::string_view kSkyboxPanoramic = "Skybox/Panoramic";
// Lit opaque surfaces of the game: "_MainTex", "_Color", "_Glossiness", "_Metallic",
// "_EmissionColor" (added on top of the lit colour: a lamp's lens glows with it). Lit by the
// render world's lights (light.hpp) and the sky's ambient light.
inline constexpr std::string_view kLit = "Vellacor/Lit";
// Surfaces that ignore lights: "_MainTex" times "_Color" (screens, signs, markers).
inline constexpr std::string_view kUnlit = "Vellacor/Unlit";

// Registers the shaders above (idempotent; Shader::Find calls it).
void RegisterBuiltinShaders();

}  // namespace engine::builtin_shaders
