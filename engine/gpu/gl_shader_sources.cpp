/*
 * Holds the GLSL text for the sky, depth mesh, lit, unlit and blit stages, and for the compute
 * stage that resamples a panorama into cube faces. Preamble() supplies the version line and
 * precisions, which have to come before a stage's own text. The shared helpers are macros of
 * string literals, so the preprocessor and compiler join them to a stage's raw string and the
 * result is still one constant behind a string_view. Colour handling turns on two kinds of flag:
 * uLinear selects linear working space, and a "_Decoded" uniform says that GL has already undone
 * the sRGB curve of that texture. Uniform names, attribute locations and bindings are a contract
 * with the C++ side, so a rename here has to be made there too.
 */
#include "engine/gpu/gl_shader_sources.hpp"

namespace engine::gl_shader_sources {
namespace {
// sRGB curves and the hand-made bilinear fetch shared by several stages.
#define VELLACOR_GLSL_COMMON                                                                        \
    "float GammaToLinearSpace(float v) {\n"                                                        \
    "    return v <= 0.04045 ? v / 12.92 : pow((v + 0.055) / 1.055, 2.4);\n"                        \
    "}\n"                                                                                           \
    "vec3 GammaToLinear(vec3 c) {\n"                                                                \
    "    return vec3(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b));\n" \
    "}\n"                                                                                           \
    "float LinearToGammaSpace(float v) {\n"                                                        \
    "    return v <= 0.0031308 ? v * 12.92 : 1.055 * pow(v, 1.0 / 2.4) - 0.055;\n"                  \
    "}\n"                                                                                           \
    "vec4 LinearToGamma(vec4 c) {\n"                                                                \
    "    return vec4(LinearToGammaSpace(c.r), LinearToGammaSpace(c.g), LinearToGammaSpace(c.b), c.a);\n" \
    "}\n"                                                                                           \
    "int WrapIndex(int i, int size, bool repeat) {\n"                                               \
    "    if (repeat) return i - size * int(floor(float(i) / float(size)));\n"                      \
    "    return clamp(i, 0, size - 1);\n"                                                           \
    "}\n"                                                                                           \
    "vec4 Fetch(sampler2D t, int x, int y, bool decoded) {\n"                                       \
    "    vec4 c = texelFetch(t, ivec2(x, y), 0);\n"                                                 \
    "    return decoded ? LinearToGamma(c) : c;\n"                                                  \
    "}\n"                                                                                           \
    "/* Texel centres at (i + 0.5) / size; `decoded`: the texture is sRGB-decoded by GL and the\n"  \
    "   texels are re-encoded so that the blend runs on the stored values, as on the CPU. */\n"    \
    "vec4 SampleBilinear(sampler2D t, vec2 uv, bool repeatU, bool repeatV, bool decoded) {\n"        \
    "    ivec2 size = textureSize(t, 0);\n"                                                         \
    "    float fx = uv.x * float(size.x) - 0.5;\n"                                                  \
    "    float fy = uv.y * float(size.y) - 0.5;\n"                                                  \
    "    float bx = floor(fx), by = floor(fy);\n"                                                   \
    "    float tx = fx - bx, ty = fy - by;\n"                                                       \
    "    int x0 = int(bx), y0 = int(by);\n"                                                         \
    "    int xa = WrapIndex(x0, size.x, repeatU), xb = WrapIndex(x0 + 1, size.x, repeatU);\n"       \
    "    int ya = WrapIndex(y0, size.y, repeatV), yb = WrapIndex(y0 + 1, size.y, repeatV);\n"       \
    "    vec4 c00 = Fetch(t, xa, ya, decoded), c10 = Fetch(t, xb, ya, decoded);\n"                  \
    "    vec4 c01 = Fetch(t, xa, yb, decoded), c11 = Fetch(t, xb, yb, decoded);\n"                  \
    "    return mix(mix(c00, c10, tx), mix(c01, c11, tx), ty);\n"                                   \
    "}\n"                                                                                           \
    "/* atan2 to float precision: some GL implementations (llvmpipe among them) approximate the\n" \
    "   built-in one coarsely enough to shift a 6144-pixel panorama by half a texel. */\n"        \
    "float AtanSmall(float t) {\n"                                                                \
    "    float t2 = t * t;\n"                                                                     \
    "    float s = 1.0 / 21.0;\n"                                                                 \
    "    s = 1.0 / 19.0 - t2 * s; s = 1.0 / 17.0 - t2 * s; s = 1.0 / 15.0 - t2 * s;\n"           \
    "    s = 1.0 / 13.0 - t2 * s; s = 1.0 / 11.0 - t2 * s; s = 1.0 / 9.0 - t2 * s;\n"            \
    "    s = 1.0 / 7.0 - t2 * s; s = 1.0 / 5.0 - t2 * s; s = 1.0 / 3.0 - t2 * s;\n"              \
    "    return t * (1.0 - t2 * s);\n"                                                            \
    "}\n"                                                                                         \
    "float AtanUnit(float x) {\n"                                                                 \
    "    return x > 0.41421356 ? 0.78539816 + AtanSmall((x - 1.0) / (x + 1.0)) : AtanSmall(x);\n" \
    "}\n"                                                                                         \
    "float PreciseAtan2(float y, float x) {\n"                                                    \
    "    float ax = abs(x), ay = abs(y);\n"                                                       \
    "    if (ax == 0.0 && ay == 0.0) return x < 0.0 ? 3.14159265 : 0.0;\n"                      \
    "    float a = ax >= ay ? AtanUnit(ay / ax) : 1.57079633 - AtanUnit(ax / ay);\n"             \
    "    if (x < 0.0) a = 3.14159265 - a;\n"                                                      \
    "    return y < 0.0 ? -a : a;\n"                                                              \
    "}\n"                                                                                         \
    "/* (u, v) of a unit direction: u = atan2(z, x) / (-2 pi) + 1.5, v = asin(y) / pi + 0.5. */\n" \
    "vec2 DirectionToUV(vec3 d) {\n"                                                              \
    "    return vec2(PreciseAtan2(d.z, d.x) / (-2.0 * 3.14159265) + 1.5,\n"                      \
    "                PreciseAtan2(d.y, sqrt(d.x * d.x + d.z * d.z)) / 3.14159265 + 0.5);\n"       \
    "}\n"

#define VELLACOR_GLSL_SKY_TINT                                                                      \
    "uniform vec4 _Tint;\n"                                                                         \
    "uniform float _Exposure;\n"                                                                    \
    "uniform float _Rotation;\n"                                                                    \
    "uniform int uLinear;\n"                                                                        \
    "vec3 RotateY(vec3 d, float degrees) {\n"                                                       \
    "    float a = radians(degrees), s = sin(a), c = cos(a);\n"                                     \
    "    return vec3(c * d.x - s * d.z, d.y, s * d.x + c * d.z);\n"                                 \
    "}\n"                                                                                           \
    "/* Tint 0.5 with exposure 1 shows the texture as it is, in either colour space. */\n"          \
    "vec3 Tinted(vec3 c) {\n"                                                                       \
    "    vec3 tint = uLinear == 1 ? GammaToLinear(_Tint.rgb) : _Tint.rgb;\n"                        \
    "    float colorSpaceDouble = uLinear == 1 ? 4.59479380 : 2.0;\n"                               \
    "    return c * tint * colorSpaceDouble * _Exposure;\n"                                         \
    "}\n"
}  // namespace

// GLSL wants #version ahead of any other code, so this text goes first. The final newline matters:
// stages built on the common block begin straight away with a function, which would otherwise run
// on into the directive. ES fragment shaders have no default float precision, image2DArray has
// none in any stage, and ES samplers such as sampler2D default to lowp. Desktop GLSL needs none of
// these lines. Both versions are new enough for compute shaders and for layout(binding).
std::string Preamble(bool gles) {
    if (!gles) return "#version 430 core\n";
    return "#version 310 es\n"
           "precision highp float;\n"
           "precision highp int;\n"
           "precision highp sampler2D;\n"
           "precision highp samplerCube;\n"
           "precision highp image2DArray;\n";
}

// Makes a triangle that covers the screen from gl_VertexID alone: ids 0, 1 and 2 give (-1, -1),
// (3, -1) and (-1, 3), and clipping trims the rest. No vertex attributes are read. Depth is 1.0,
// the far end, so a depth test against a buffer cleared to 1 has to accept equal values. The
// unprojected far-plane point is used as a direction, which holds only if the matrix was built
// from a view without the camera's translation. It is left unnormalised because points on that
// plane interpolate linearly, while unit vectors would not.
const std::string_view kSkyVertex = R"(
uniform mat4 uInverseViewProjection;
out vec3 vDirection;
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    gl_Position = vec4(p, 1.0, 1.0);
    vec4 world = uInverseViewProjection * vec4(p, 1.0, 1.0);
    vDirection = world.xyz / world.w;
}
)";

// The look-up direction is turned by minus _Rotation, which makes the picture itself turn by plus
// _Rotation. With _Rotation at 90, looking along +Z samples the texel stored at +X. Alpha is fixed
// at 1, so the texture's own alpha never reaches the target.
const std::string_view kSkyCubemapFragment = VELLACOR_GLSL_COMMON VELLACOR_GLSL_SKY_TINT R"(
uniform samplerCube _Tex;
in vec3 vDirection;
out vec4 fragColor;
void main() {
    vec3 d = RotateY(normalize(vDirection), -_Rotation);
    fragColor = vec4(Tinted(texture(_Tex, d).rgb), 1.0);
}
)";

// DirectionToUV returns u between 1 and 2, for example 1.5 for +X and 1.25 for +Z, so the texture
// has to repeat in u; clamping would smear its last column over the whole sky. Level 0 is asked
// for explicitly because u jumps by 1 where atan2 changes sign behind -X. Implicit derivatives
// would see that jump as a huge footprint and pick a tiny mip level, drawing a visible line there.
const std::string_view kSkyPanoramicFragment = VELLACOR_GLSL_COMMON VELLACOR_GLSL_SKY_TINT R"(
uniform sampler2D _MainTex;
in vec3 vDirection;
out vec4 fragColor;
const float PI = 3.14159265358979;
void main() {
    vec3 d = RotateY(normalize(vDirection), -_Rotation);
    vec2 uv = DirectionToUV(d);
    fragColor = vec4(Tinted(textureLod(_MainTex, uv, 0.0).rgb), 1.0);
}
)";

// Mode 1 pushes each vertex along its own direction to a radius taken from the green channel of
// the depth map; other modes keep the mesh as it is. With scale 20, depth 0.5 gives 1 / 0.5 + 10 /
// 20 = 2.5, depth 0.01 gives 100.5 and is cut to 20, and depth 0 goes straight to 20. The test !(r
// > 0.0) also catches NaN, which r <= 0.0 would let through. Blending runs on stored values and
// the linear conversion comes after it; swapping them changes the radii. vDisplaced is in model
// space, before uModel.
const std::string_view kDepthMeshVertex = VELLACOR_GLSL_COMMON R"(
layout(location = 0) in vec3 aPosition;
layout(location = 2) in vec2 aUV;
uniform mat4 uModel;
uniform mat4 uViewProjection;
uniform sampler2D _DepthMap;
uniform float _DepthScale;
uniform int _DepthMode;
uniform int _DepthMap_RepeatU;
uniform int _DepthMap_RepeatV;
uniform int _DepthMap_Decoded;
uniform int uLinear;
out vec3 vDirection;
out vec3 vDisplaced;
/* Radius clamp(1 / depth + 10 / scale, 0, scale) along the vertex direction, as BakeDepth. */
vec3 ComputeDepth(vec3 p, float depth, float scale) {
    float r = depth > 0.0 ? 1.0 / depth + 10.0 / scale : scale;
    r = min(r, scale);
    if (!(r > 0.0)) r = 0.0;
    float len = length(p);
    if (!(len > 0.00001)) return vec3(0.0);
    return p / len * r;
}
void main() {
    vec3 p = aPosition;
    if (_DepthMode == 1) {
        float depth = SampleBilinear(_DepthMap, aUV, _DepthMap_RepeatU == 1, _DepthMap_RepeatV == 1,
                                     _DepthMap_Decoded == 1).g;
        if (uLinear == 1) depth = GammaToLinearSpace(depth);
        p = ComputeDepth(p, depth, _DepthScale);
    }
    vDirection = aPosition;
    vDisplaced = p;
    gl_Position = uViewProjection * uModel * vec4(p, 1.0);
}
)";

// Colour is looked up by the vertex position before displacement. Since displacement only moves a
// vertex along that same direction, the picture seen from the mesh's centre stays put whatever the
// depth, and parallax shows only once the eye leaves the centre. The direction is in model space,
// so the image turns with the mesh.
const std::string_view kDepthMeshFragment = R"(
uniform samplerCube _MainTex;
in vec3 vDirection;
in vec3 vDisplaced;
out vec4 fragColor;
void main() {
    fragColor = vec4(texture(_MainTex, normalize(vDirection)).rgb, 1.0);
}
)";

// Feeds both the lit and the unlit fragment stage, so its output names and types have to match the
// inputs of the two. The normal goes through the upper 3x3 of uModel, which drops translation; the
// length that a uniform scale leaves in it is removed by the normalize in the lit stage. Position
// and UV use locations 0 and 2 as in the depth mesh stage, which lets one vertex layout serve
// both.
const std::string_view kLitVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
uniform mat4 uModel;
uniform mat4 uViewProjection;
out vec3 vWorldPosition;
out vec3 vNormal;
out vec2 vUV;
void main() {
    vec4 world = uModel * vec4(aPosition, 1.0);
    vWorldPosition = world.xyz;
    vNormal = mat3(uModel) * aNormal;
    vUV = aUV;
    gl_Position = uViewProjection * world;
}
)";

// Direct can return before it writes toLight, so the highlight step first checks that light is not
// zero; keep that order. At half the range x is 0.5, the window 0.9375 and the attenuation 0.879 /
// 7.25, about 0.12. A spot with cosOuter 0.8 fades in from 0.8 and is full from 0.85. Glossiness
// 0.5 gives a shininess of 2^6 = 64. The harmonics run constant, y, z, x, then second order, and
// their sum is clamped because it can dip below zero. Metals lose their diffuse part and tint
// their reflections with the albedo.
const std::string_view kLitFragment = R"(
#define MAX_LIGHTS 8
uniform sampler2D _MainTex;
uniform samplerCube uReflection;
uniform vec4 _Color;
uniform float _Glossiness;
uniform float _Metallic;
uniform vec4 _EmissionColor;
uniform int uLightCount;
uniform vec4 uLightPosition[MAX_LIGHTS];   // xyz, w: 0 directional, 1 point, 2 spot
uniform vec4 uLightDirection[MAX_LIGHTS];  // xyz the way the light travels, w cos(half cone)
uniform vec4 uLightColor[MAX_LIGHTS];      // rgb times intensity, w range
uniform vec3 uAmbientSH[9];
uniform vec3 uCameraPosition;
in vec3 vWorldPosition;
in vec3 vNormal;
in vec2 vUV;
out vec4 fragColor;
vec3 Ambient(vec3 n) {
    return uAmbientSH[0] * 0.282095
         + uAmbientSH[1] * (0.488603 * n.y) + uAmbientSH[2] * (0.488603 * n.z)
         + uAmbientSH[3] * (0.488603 * n.x)
         + uAmbientSH[4] * (1.092548 * n.x * n.y) + uAmbientSH[5] * (1.092548 * n.y * n.z)
         + uAmbientSH[6] * (0.315392 * (3.0 * n.z * n.z - 1.0))
         + uAmbientSH[7] * (1.092548 * n.x * n.z) + uAmbientSH[8] * (0.546274 * (n.x * n.x - n.y * n.y));
}
/* Light arriving at the fragment from light i (colour times the cosine), and the direction to it.
   Fragments out of a lamp's range or cone leave early: on a software rasteriser every light that
   reaches a large surface costs its whole area otherwise. */
vec3 Direct(int i, vec3 n, out vec3 toLight) {
    vec4 position = uLightPosition[i];
    float attenuation = 1.0;
    if (position.w == 0.0) {
        toLight = -normalize(uLightDirection[i].xyz);
    } else {
        vec3 offset = position.xyz - vWorldPosition;
        float distance = length(offset);
        float x = distance / uLightColor[i].w;
        if (x >= 1.0) return vec3(0.0);
        toLight = offset / max(distance, 1e-4);
        /* Smooth fall-off that reaches zero at the range. */
        float window = 1.0 - x * x * x * x;
        attenuation = window * window / (1.0 + 25.0 * x * x);
        if (position.w == 2.0) {
            float cosOuter = uLightDirection[i].w;
            float along = dot(-toLight, normalize(uLightDirection[i].xyz));
            if (along <= cosOuter) return vec3(0.0);
            attenuation *= smoothstep(cosOuter, mix(cosOuter, 1.0, 0.25), along);
        }
    }
    return uLightColor[i].rgb * max(dot(n, toLight), 0.0) * attenuation;
}
void main() {
    vec3 n = normalize(vNormal);
    vec4 albedo = texture(_MainTex, vUV) * _Color;
    vec3 view = normalize(vWorldPosition - uCameraPosition);
    vec3 diffuse = vec3(0.0);
    vec3 highlights = vec3(0.0);
    float shininess = exp2(10.0 * _Glossiness + 1.0);
    for (int i = 0; i < MAX_LIGHTS; ++i) {
        if (i >= uLightCount) break;
        vec3 toLight;
        vec3 light = Direct(i, n, toLight);
        diffuse += light;
        if (_Glossiness > 0.0 && light != vec3(0.0)) {
            highlights += light * pow(max(dot(n, normalize(toLight - view)), 0.0), shininess) * _Glossiness;
        }
    }
    vec3 reflected = texture(uReflection, reflect(view, n)).rgb;
    vec3 f0 = mix(vec3(0.04), albedo.rgb, _Metallic);
    vec3 lit = albedo.rgb * (diffuse + max(Ambient(n), vec3(0.0))) * (1.0 - _Metallic);
    vec3 specular = f0 * (reflected * _Glossiness + highlights);
    fragColor = vec4(lit + specular + _EmissionColor.rgb, albedo.a);
}
)";

// Writes texture times colour as it stands, alpha included, so lights, ambient, reflection and
// emission have no effect. It declares the same three inputs as the lit stage and therefore links
// with the same vertex stage.
const std::string_view kUnlitFragment = R"(
uniform sampler2D _MainTex;
uniform vec4 _Color;
in vec3 vWorldPosition;
in vec3 vNormal;
in vec2 vUV;
out vec4 fragColor;
void main() {
    fragColor = texture(_MainTex, vUV) * _Color;
}
)";

// Same three corners as the sky's triangle, but at depth 0. Nothing is passed on, because the
// fragment stage finds its texel from gl_FragCoord.
const std::string_view kBlitVertex = R"(
void main() {
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2)) * 2.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Copies texel for pixel without filtering: a fragment centre at (10.5, 3.5) truncates to texel
// (10, 3). Source and destination therefore share pixel coordinates, and the area drawn must lie
// inside the source, since texelFetch beyond it is undefined. A stored 0.5 in a decoded texture
// reads as about 0.214 and is encoded back to 0.5. If the destination encodes on write, it is sent
// as 0.214 so that 0.5 is stored again. Alpha is left out of both curves.
const std::string_view kBlitFragment = VELLACOR_GLSL_COMMON R"(
uniform sampler2D uSource;
uniform int uSource_Decoded;
/* OpenGL ES always encodes writes into sRGB attachments; desktop GL does not (FRAMEBUFFER_SRGB
   stays off here), so the stored values are copied as they are either way. */
uniform int uDestinationEncodes;
out vec4 fragColor;
void main() {
    vec4 c = texelFetch(uSource, ivec2(gl_FragCoord.xy), 0);
    if (uSource_Decoded == 1) c = LinearToGamma(c);
    fragColor = uDestinationEncodes == 1 ? vec4(GammaToLinear(c.rgb), c.a) : c;
}
)";

// Dividing by size - 1 puts the outer texels exactly on the face edges, so neighbouring faces
// sample the same directions there: at size 4, x gives -1, -0.33, 0.33 and 1. Size 1 uses the face
// centre and avoids a division by zero. Groups are 8 by 8, so a size of 100 takes 13 groups a side
// and the bounds test drops the 4 spare rows and columns. u is brought back to 0..1 and wraps, so
// column -1 of 8 reads column 7, while v clamps at the poles. imageStore into rgba8 applies no
// sRGB curve, hence the explicit conversion after the blend.
const std::string_view kPanoramicToCubemapCompute = VELLACOR_GLSL_COMMON R"(
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(binding = 0) uniform sampler2D _PanoramicTexture;
layout(rgba8, binding = 0) writeonly uniform image2DArray _CubemapTexture;
uniform int _Size;
uniform int _PanoramicTexture_Decoded;
uniform int uLinear;
const float PI = 3.14159265358979;
/* Texel (x, y) of a face, y = 0 its top row, as PanoramicToCubemap::GetDirectionForCubemapFace. */
vec3 DirectionForCubemapFace(int x, int y, int size, int face) {
    float a = size > 1 ? float(x) / float(size - 1) * 2.0 - 1.0 : 0.0;
    float b = size > 1 ? float(y) / float(size - 1) * 2.0 - 1.0 : 0.0;
    vec3 d;
    if (face == 0) d = vec3(1.0, -b, -a);
    else if (face == 1) d = vec3(-1.0, -b, a);
    else if (face == 2) d = vec3(a, 1.0, b);
    else if (face == 3) d = vec3(a, -1.0, -b);
    else if (face == 4) d = vec3(a, -b, 1.0);
    else d = vec3(-a, -b, -1.0);
    return normalize(d);
}
void CSMain() {
    ivec3 id = ivec3(gl_GlobalInvocationID);
    if (id.x >= _Size || id.y >= _Size || id.z >= 6) return;
    vec3 d = DirectionForCubemapFace(id.x, id.y, _Size, id.z);
    vec2 uv = DirectionToUV(d);
    vec4 c = SampleBilinear(_PanoramicTexture, vec2(uv.x - floor(uv.x), uv.y), true, false,
                            _PanoramicTexture_Decoded == 1);
    if (uLinear == 1) c.rgb = GammaToLinear(c.rgb);
    imageStore(_CubemapTexture, id, c);
}
)";

}  // namespace engine::gl_shader_sources
