/*
 * Draws the sky and meshes with OpenGL, for cameras and for the six cube faces of reflection
 * probes. DrawCamera and RenderProbe each build a View and pass it to DrawSky and DrawScene; a
 * camera gets a sky only if its clear flags ask for one. DrawScene gathers the lights, then
 * DrawRenderer turns material, lights, ambient term and probe cube into uniforms and texture
 * units. Probe textures and ambient_ persist between calls, so TakeProbeRequests and
 * UpdateEnvironment must run before a camera that is to show their current state.
 * CaptureDepthMeshVertices draws nothing visible and only reads displaced positions back.
 */
#include "engine/gpu/detail/gl_scene_renderer.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/log.hpp"
#include "engine/core/transform.hpp"
#include "engine/gpu/detail/gl_resources.hpp"
#include "engine/gpu/gl_shader_sources.hpp"
#include "engine/gpu/detail/gl_texture_ops.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/light.hpp"
#include "engine/render/material.hpp"
#include "engine/render/material_property_block.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/reflection_probe.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_world.hpp"

namespace engine {
namespace {
namespace src = gl_shader_sources;

bool LinearSpace() { return GlResources::LinearSpace(); }

// The camera-space basis of cube face f: columns x (texel column), y (texel row), z (face axis),
// so that framebuffer row r of a face render is the face's row r (row 0 its top).
glm::mat3 FaceBasis(int face) {
    // Rows follow GL's cube face order, +X, -X, +Y, -Y, +Z, -Z, because RenderProbe adds the same
    // index to GL_TEXTURE_CUBE_MAP_POSITIVE_X. All six bases have determinant -1, so they mirror
    // the view and reverse triangle winding; DrawRenderer keeps culling off, so no triangles drop
    // out because of it.
    static const glm::vec3 axes[6][3] = {
        {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},   {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    };
    return glm::mat3(axes[face][0], axes[face][1], axes[face][2]);
}

// Drawing code runs every frame, so a message is logged only when its text is first inserted into
// the set. Two messages that differ in the shader name count as different.
void WarnOnce(const std::string& text) {
    static std::set<std::string> said;
    if (said.insert(text).second) Log::Warning(text);
}

// One shader property's uniforms in one program.
struct Slot {
    // Points at the shader's own property object, which must outlive the binding that holds this
    // slot.
    const ShaderProperty* property = nullptr;
    GLint location = -1;
    // The three extra locations are looked up for texture properties only and stay -1 when the
    // program has no such uniform.
    GLint decoded = -1;
    GLint repeatU = -1;
    GLint repeatV = -1;
};
}  // namespace

// Caches which properties of one Shader object a program really uses, so that uniform names are
// looked up once and not on each draw. The key is the instance id because several Shader objects
// may share a name and so a program.
struct GlSceneRenderer::Binding {
    std::uint64_t shader = 0;  // instance id of the Shader
    std::vector<Slot> slots;
};

// A linked program with the locations of the uniforms the renderer fills itself, as opposed to
// those that come from material properties. A location of -1 means the program lacks the uniform,
// and GL ignores glUniform calls on it, which is why some calls go unguarded.
struct GlSceneRenderer::Program {
    Kind kind = Kind::Surface;
    GlProgram gl;
    GLint model = -1, viewProjection = -1, inverseViewProjection = -1, linear = -1;
    GLint ambientSH = -1, cameraPosition = -1, reflection = -1;
    GLint lightCount = -1, lightPosition = -1, lightDirection = -1, lightColor = -1;
    // Passed to GlResources::Ensure along with the mesh, so a program's need for normals is known
    // when its vertex data is prepared.
    bool readsNormals = false;
    std::vector<Binding> bindings;

    Program(Kind k, GlProgram program) : kind(k), gl(std::move(program)) {
        model = gl.UniformLocation("uModel");
        viewProjection = gl.UniformLocation("uViewProjection");
        inverseViewProjection = gl.UniformLocation("uInverseViewProjection");
        linear = gl.UniformLocation("uLinear");
        ambientSH = gl.UniformLocation("uAmbientSH");
        cameraPosition = gl.UniformLocation("uCameraPosition");
        reflection = gl.UniformLocation("uReflection");
        lightCount = gl.UniformLocation("uLightCount");
        lightPosition = gl.UniformLocation("uLightPosition");
        lightDirection = gl.UniformLocation("uLightDirection");
        lightColor = gl.UniformLocation("uLightColor");
        // The linker drops attributes the vertex stage does not use, so this tells whether normals
        // matter to the linked program and not just whether the source names them.
        readsNormals = glGetAttribLocation(gl.Handle(), "aNormal") >= 0;
    }
};

namespace {
struct ProgramSource {
    std::string_view shader;
    GlSceneRenderer::Kind kind;
    std::string_view vertex;
    std::string_view fragment;
};

// The order matters: programs_ is filled in this order, and ProgramFor uses an index into this
// table as an index into programs_. A shader name should appear once, since the search stops at
// the first match.
const ProgramSource kPrograms[] = {
    {builtin_shaders::kSkyboxCubemap, GlSceneRenderer::Kind::Sky, src::kSkyVertex, src::kSkyCubemapFragment},
    {builtin_shaders::kSkyboxPanoramic, GlSceneRenderer::Kind::Sky, src::kSkyVertex, src::kSkyPanoramicFragment},
    {builtin_shaders::kDepthMesh, GlSceneRenderer::Kind::Surface, src::kDepthMeshVertex, src::kDepthMeshFragment},
    {builtin_shaders::kLit, GlSceneRenderer::Kind::Surface, src::kLitVertex, src::kLitFragment},
    {builtin_shaders::kUnlit, GlSceneRenderer::Kind::Surface, src::kLitVertex, src::kUnlitFragment},
};

// The preamble goes in front of both stages because it starts with the #version line, which GLSL
// wants before any other code.
std::vector<GlProgram::Stage> Stages(bool gles, std::string_view vertex, std::string_view fragment) {
    std::string preamble = src::Preamble(gles);
    return {{GL_VERTEX_SHADER, preamble + std::string(vertex)}, {GL_FRAGMENT_SHADER, preamble + std::string(fragment)}};
}
}  // namespace

// Needs a current GL context, since it compiles programs and creates framebuffers straight away.
GlSceneRenderer::GlSceneRenderer(GlResources& resources, GlTextureOps& ops, GlContextFeatures features)
    : resources_(resources), ops_(ops), gles_(features.gles) {
    const bool gles = gles_;
    for (const auto& source : kPrograms) {
        programs_.push_back(std::make_unique<Program>(
            source.kind, GlProgram(std::string(source.shader), Stages(gles, source.vertex, source.fragment))));
    }
    // The same depth mesh stages as in kPrograms, linked a second time with vDisplaced as a
    // recorded output. Transform feedback varyings are fixed at link time, so the drawing program
    // cannot be switched into this role.
    depthMeshCapture_ = std::make_unique<Program>(
        Kind::Surface, GlProgram("Vellacor/DepthMesh (capture)",
                                 Stages(gles, src::kDepthMeshVertex, src::kDepthMeshFragment), {"vDisplaced"}));
    lights_.reserve(64);
    glGenFramebuffers(1, &probeFramebuffer_);
    glGenFramebuffers(1, &emptyFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, emptyFramebuffer_);
    // A framebuffer without attachments is complete only if it has a nonzero default size; 1 x 1
    // is enough because the capture discards its primitives before rasterising.
    glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 1);
    glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_HEIGHT, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // One depth buffer serves all faces of all probes, since faces are rendered one after the
    // other and each clears it first.
    glGenRenderbuffers(1, &probeDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, probeDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kProbeSize, kProbeSize);
}

// The names are deleted through GL calls, so the context must still be current here.
GlSceneRenderer::~GlSceneRenderer() {
    for (auto& [id, texture] : probeTextures_) glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &probeFramebuffer_);
    glDeleteFramebuffers(1, &emptyFramebuffer_);
    glDeleteRenderbuffers(1, &probeDepth_);
}

// Finds the built-in program for a shader by name and returns null, after a single warning, when
// the name is unknown or belongs to the other kind. A sky shader on a mesh, for example, matches
// by name, fails the kind test and ends in the warning; the callers then skip the draw.
const GlSceneRenderer::Program* GlSceneRenderer::ProgramFor(Shader& shader, Kind kind) {
    const std::string& name = shader.Name();
    for (std::size_t k = 0; k < std::size(kPrograms); ++k) {
        if (kPrograms[k].shader != name) continue;
        if (kPrograms[k].kind == kind) return programs_[k].get();
        break;
    }
    WarnOnce(std::string("the OpenGL device cannot draw ") + (kind == Kind::Sky ? "a sky" : "meshes") +
             " with shader '" + name + "'");
    return nullptr;
}

// Returns the cached binding or builds it on first use. The reference points into the program's
// vector, so it holds only until another binding is added to that program.
const GlSceneRenderer::Binding& GlSceneRenderer::BindingFor(Program& program, Shader& shader) {
    for (const auto& binding : program.bindings)
        if (binding.shader == shader.InstanceId()) return binding;
    Binding binding;
    binding.shader = shader.InstanceId();
    for (const auto& property : shader.Properties()) {
        const auto* uniform = program.gl.Find(property.name);
        // A property the linked program has no uniform for gets no slot, so BindMaterial spends no
        // time on it.
        if (!uniform) continue;
        Slot slot;
        slot.property = &property;
        slot.location = uniform->location;
        if (property.type == ShaderPropertyType::Texture) {
            slot.decoded = program.gl.UniformLocation(property.name + "_Decoded");
            slot.repeatU = program.gl.UniformLocation(property.name + "_RepeatU");
            slot.repeatV = program.gl.UniformLocation(property.name + "_RepeatV");
        }
        binding.slots.push_back(slot);
    }
    program.bindings.push_back(std::move(binding));
    return program.bindings.back();
}

// Sends each property's value to the program, which must already be in use. A property block wins
// over the material property by property, so a block that sets one colour leaves the rest to the
// material. Each texture takes the next unit, and unit comes back as the first free one, where
// DrawRenderer puts the reflection cube.
void GlSceneRenderer::BindMaterial(const Program& program, const Material& material,
                                   const MaterialPropertyBlock* block, int& unit) {
    // The cast is needed because a first use adds to the program's binding cache; nothing else in
    // the program changes.
    const Binding& binding = BindingFor(const_cast<Program&>(program), *material.GetShader());
    for (const Slot& slot : binding.slots) {
        const ShaderProperty& property = *slot.property;
        bool overridden = block && block->HasProperty(property.name);
        switch (property.type) {
            case ShaderPropertyType::Float:
                glUniform1f(slot.location, overridden ? block->GetFloat(property.name) : material.GetFloat(property.name));
                break;
            case ShaderPropertyType::Int:
                glUniform1i(slot.location, overridden ? block->GetInt(property.name) : material.GetInt(property.name));
                break;
            case ShaderPropertyType::Color: {
                Color c = overridden ? block->GetColor(property.name) : material.GetColor(property.name);
                glUniform4f(slot.location, c.r, c.g, c.b, c.a);
                break;
            }
            case ShaderPropertyType::Vector: {
                glm::vec4 v = overridden ? block->GetVector(property.name) : material.GetVector(property.name);
                glUniform4f(slot.location, v.x, v.y, v.z, v.w);
                break;
            }
            case ShaderPropertyType::Texture: {
                Ref<Texture> texture = overridden ? block->GetTexture(property.name) : material.GetTexture(property.name);
                glActiveTexture(GLenum(GL_TEXTURE0 + unit));
                bool cube = property.textureDimension == TextureDimension::Cube;
                if (texture) {
                    GlTexture& gl = resources_.Ensure(*texture);
                    glBindTexture(gl.target, gl.name);
                    if (slot.decoded >= 0) glUniform1i(slot.decoded, gl.decoded);
                    // The header's samplers filter by hand with texelFetch, which ignores the wrap
                    // mode of the GL texture, so the shader has to be told about it.
                    if (slot.repeatU >= 0) glUniform1i(slot.repeatU, texture->WrapModeU() == TextureWrapMode::Repeat);
                    if (slot.repeatV >= 0) glUniform1i(slot.repeatV, texture->WrapModeV() == TextureWrapMode::Repeat);
                } else {
                    // A missing texture still needs something bound of the sampler's own type: a
                    // grey cube for cube properties, a white 2D texture for others.
                    glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D,
                                  cube ? resources_.GreyCube() : resources_.White2D());
                    // Uniforms keep their values between draws, so the flag of the last real
                    // texture has to be cleared for the fallback.
                    if (slot.decoded >= 0) glUniform1i(slot.decoded, 0);
                }
                glUniform1i(slot.location, unit++);
                break;
            }
        }
    }
    if (program.linear >= 0) glUniform1i(program.linear, LinearSpace());
}

// Fills the view with the skybox material, or leaves it untouched when there is no skybox or no
// program for it.
void GlSceneRenderer::DrawSky(const View& view) {
    const Ref<Material>& sky = RenderSettings::Skybox();
    if (!sky) return;
    const Program* program = ProgramFor(*sky->GetShader(), Kind::Sky);
    if (!program) return;
    // Cutting the matrix to 3 x 3 drops the translation, so the sky stays infinitely far away
    // however the camera moves.
    glm::mat4 rotationOnly = glm::mat4(glm::mat3(view.view));
    // The inverse lets the shader turn a point on the screen back into a world direction.
    glm::mat4 inverse = glm::inverse(view.projection * rotationOnly);
    glUseProgram(program->gl.Handle());
    glUniformMatrix4fv(program->inverseViewProjection, 1, GL_FALSE, glm::value_ptr(inverse));
    int unit = 0;
    BindMaterial(*program, *sky, nullptr, unit);
    // The sky is drawn before the meshes and leaves the depth buffer as cleared, so that every
    // mesh in range can cover it.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindVertexArray(resources_.EmptyVertexArray());
    // Three vertices without any buffer: the vertex stage makes the full-screen triangle from
    // gl_VertexID, but core profiles still want a vertex array bound.
    glDrawArrays(GL_TRIANGLES, 0, 3);
    // glClear obeys the depth mask too, so leaving it off would keep the next probe face from
    // clearing its depth.
    glDepthMask(GL_TRUE);
}

// Rebuilds lights_ for the current view in the packed form the shaders take. BindLights keeps
// pointers into the vector while it sorts, so it must not be refilled during a draw.
void GlSceneRenderer::CollectLights() {
    lights_.clear();
    for (const Light* light : RenderWorld::Lights()) {
        float intensity = light->Intensity();
        const Color& c = light->Color();
        // Lights that can add nothing are dropped here, so they never take one of the limited
        // places per draw.
        if (intensity <= 0.0f || (c.r <= 0.0f && c.g <= 0.0f && c.b <= 0.0f)) continue;
        PassLight pass;
        // The type travels in position.w: 0 for directional, 1 for point, 2 for spot. BindLights
        // tests it against 0.
        float type = light->Type() == LightType::Directional ? 0.0f : light->Type() == LightType::Point ? 1.0f : 2.0f;
        pass.position = glm::vec4(light->Position(), type);
        // The full cone angle is halved and stored as a cosine, ready to compare with a dot
        // product. A 90 degree spot gives 45 degrees and about 0.707; the clamp keeps the half
        // angle between 0.5 and 89.5 degrees, so the cosine stays positive.
        float halfAngle = glm::radians(std::clamp(light->SpotAngle(), 1.0f, 179.0f) * 0.5f);
        pass.direction = glm::vec4(glm::normalize(light->Direction()), std::cos(halfAngle));
        // The range rides in color.w and is at least 0.001, because BindLights divides by it.
        pass.color = glm::vec4(c.r * intensity, c.g * intensity, c.b * intensity, std::max(light->Range(), 1e-3f));
        pass.strength = intensity * std::max({c.r, c.g, c.b});
        lights_.push_back(pass);
    }
}

// Picks the lights for one mesh by an insertion sort into a fixed array, then uploads them.
// Programs without a light count, such as unlit ones, return at once.
void GlSceneRenderer::BindLights(const Program& program, const MeshRenderer& renderer, const Mesh& mesh) {
    if (program.lightCount < 0) return;
    // The lights that reach the renderer's bounds, the strongest first (directional lights
    // count with their full strength, others fade with the distance over their range).
    constexpr int kMax = Light::kMaxLightsPerDraw;
    std::array<const PassLight*, kMax> chosen{};
    std::array<float, kMax> scores{};
    int count = 0;
    const auto& transform = renderer.Transform();
    glm::vec3 scale = glm::abs(transform.LossyScale());
    const Bounds& bounds = mesh.GetBounds();
    glm::vec3 center = glm::vec3(transform.LocalToWorldMatrix() * glm::vec4(bounds.center, 1.0f));
    // The scaled half-diagonal serves as a bounding sphere that holds whatever the rotation.
    // Extents (1, 2, 2) at scale 1 give a radius of 3.
    float radius = glm::length(bounds.extents * scale);
    for (const PassLight& light : lights_) {
        float score = light.strength;
        if (light.position.w != 0.0f) {
            // Distance to the sphere's surface, not its centre, and 0 inside it. A light of
            // strength 2 and range 10 that is 5 away from the surface scores 2 * (1 - 5 / 10) = 1.
            float distance = std::max(0.0f, glm::length(glm::vec3(light.position) - center) - radius);
            if (distance >= light.color.w) continue;
            score *= 1.0f - distance / light.color.w;
        } else {
            score += 1e6f;  // the sun comes first
        }
        // With the array full, a light must beat the weakest chosen one, whose slot it then takes
        // over. On a tie the earlier light stays.
        if (count == kMax && score <= scores[kMax - 1]) continue;
        int at = count < kMax ? count++ : kMax - 1;
        // Moves weaker lights down one place until the new one fits, which keeps scores in
        // descending order and the last entry the weakest.
        for (; at > 0 && scores[std::size_t(at - 1)] < score; --at) {
            scores[std::size_t(at)] = scores[std::size_t(at - 1)];
            chosen[std::size_t(at)] = chosen[std::size_t(at - 1)];
        }
        scores[std::size_t(at)] = score;
        chosen[std::size_t(at)] = &light;
    }
    std::array<glm::vec4, kMax> positions{}, directions{}, colors{};
    for (int i = 0; i < count; ++i) {
        positions[std::size_t(i)] = chosen[std::size_t(i)]->position;
        directions[std::size_t(i)] = chosen[std::size_t(i)]->direction;
        colors[std::size_t(i)] = chosen[std::size_t(i)]->color;
    }
    // The count goes up even when it is 0, as the program would otherwise keep the count of the
    // mesh drawn before.
    glUniform1i(program.lightCount, count);
    if (count == 0) return;
    if (program.lightPosition >= 0) glUniform4fv(program.lightPosition, count, glm::value_ptr(positions[0]));
    if (program.lightDirection >= 0) glUniform4fv(program.lightDirection, count, glm::value_ptr(directions[0]));
    if (program.lightColor >= 0) glUniform4fv(program.lightColor, count, glm::value_ptr(colors[0]));
}

// Draws one mesh with its shared material. The caller guarantees that the material is set; the
// program must be in use before any uniform is sent, since glUniform acts on the current program.
void GlSceneRenderer::DrawRenderer(const View& view, const MeshRenderer& renderer, Mesh& mesh) {
    const Ref<Material>& material = renderer.SharedMaterial();
    const Program* program = ProgramFor(*material->GetShader(), Kind::Surface);
    if (!program) return;
    GlMesh& gl = resources_.Ensure(mesh, program->readsNormals);
    glUseProgram(program->gl.Handle());
    glm::mat4 model = renderer.Transform().LocalToWorldMatrix();
    glm::mat4 viewProjection = view.projection * view.view;
    glUniformMatrix4fv(program->model, 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix4fv(program->viewProjection, 1, GL_FALSE, glm::value_ptr(viewProjection));
    int unit = 0;
    BindMaterial(*program, *material, renderer.HasPropertyBlock() ? &renderer.PropertyBlock() : nullptr, unit);
    BindLights(*program, renderer, mesh);
    // Nine RGB coefficients, read as one run of vectors from the result of the last
    // UpdateEnvironment.
    if (program->ambientSH >= 0) glUniform3fv(program->ambientSH, 9, glm::value_ptr(ambient_.coefficients[0]));
    if (program->cameraPosition >= 0) glUniform3fv(program->cameraPosition, 1, glm::value_ptr(view.eye));
    if (program->reflection >= 0) {
        GLuint reflection = resources_.BlackCube();
        // While a probe is being rendered its own cube may be the render target, and sampling it
        // then would be a feedback loop, so probe views reflect black. Other views all use the
        // first entry of probeTextures_, whichever mesh is drawn.
        if (!view.forProbe && !probeTextures_.empty()) reflection = probeTextures_.begin()->second;
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_CUBE_MAP, reflection);
        glUniform1i(program->reflection, unit++);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // Both sides of each triangle are drawn, which also makes the mirrored probe views work.
    glDisable(GL_CULL_FACE);
    glBindVertexArray(gl.vertexArray);
    glDrawElements(GL_TRIANGLES, gl.indexCount, gl.indexType, nullptr);
    glBindVertexArray(0);
}

// Draws the renderers that have both a material and a mesh, in RenderWorld's order, and relies on
// the depth test to sort out overlap.
void GlSceneRenderer::DrawScene(const View& view) {
    CollectLights();
    for (const MeshRenderer* renderer : RenderWorld::MeshRenderers()) {
        if (!renderer->SharedMaterial()) continue;
        auto filter = renderer->GetComponent<MeshFilter>();
        if (!filter || !filter->SharedMesh()) continue;
        DrawRenderer(view, *renderer, *filter->SharedMesh());
    }
}

// Renders the probes that asked for it, those set to refresh every frame, and those with no
// texture yet.
void GlSceneRenderer::TakeProbeRequests() {
    auto probes = RenderWorld::ReflectionProbes();
    for (std::size_t k = 0; k < probes.size(); ++k) {
        ReflectionProbe& probe = *probes[k];
        bool every = probe.Mode() == ReflectionProbeMode::Realtime &&
                     probe.RefreshMode() == ReflectionProbeRefreshMode::EveryFrame;
        // TakeRenderRequest stands first so that it is called for each probe; behind the other
        // tests, short-circuiting would skip it and leave a request pending.
        if (probe.TakeRenderRequest() || every || !probeTextures_.contains(probe.InstanceId())) RenderProbe(probe);
    }
}

// Renders sky and scene around the probe into its cube map, face by face, creating the texture on
// first use and reusing it later.
void GlSceneRenderer::RenderProbe(ReflectionProbe& probe) {
    // The map creates a missing entry with the value 0, which GL never hands out as a texture
    // name, so 0 marks a texture still to be made.
    GLuint& texture = probeTextures_[probe.InstanceId()];
    if (!texture) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
        // Immutable storage: size and format are settled here for the life of the texture,
        // including whether it is sRGB.
        glTexStorage2D(GL_TEXTURE_CUBE_MAP, 1, LinearSpace() ? GL_SRGB8_ALPHA8 : GL_RGBA8, kProbeSize, kProbeSize);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glm::vec3 eye = probe.Transform().Position();
    glBindFramebuffer(GL_FRAMEBUFFER, probeFramebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, probeDepth_);
    glViewport(0, 0, kProbeSize, kProbeSize);
    // Core ES has no such switch and encodes on any write to an sRGB attachment, so only desktop
    // GL has to be told.
    if (!gles_) LinearSpace() ? glEnable(GL_FRAMEBUFFER_SRGB) : glDisable(GL_FRAMEBUFFER_SRGB);
    for (int face = 0; face < 6; ++face) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face),
                               texture, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        View context;
        glm::mat3 basis = FaceBasis(face);
        // The basis is orthonormal, so its transpose is its inverse and takes world to camera
        // space. For face 0 the world direction (1, 0, 0) becomes (0, 0, 1), straight ahead in the
        // left-handed projection below.
        glm::mat4 view = glm::mat4(glm::transpose(basis));
        context.view = view * glm::translate(glm::mat4(1.0f), -eye);
        // 90 degrees at aspect 1 covers exactly one cube face, so the six views meet without gaps
        // or overlap.
        context.projection = glm::perspectiveLH_NO(glm::radians(90.0f), 1.0f, 0.01f, 1000.0f);
        context.eye = eye;
        context.forProbe = true;
        DrawSky(context);
        DrawScene(context);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Returns 0 for a probe that has not been rendered yet.
unsigned GlSceneRenderer::ProbeTexture(const ReflectionProbe& probe) const {
    auto it = probeTextures_.find(probe.InstanceId());
    return it == probeTextures_.end() ? 0 : it->second;
}

// Renders one camera into a rectangle of the given framebuffer and unbinds it afterwards. An empty
// rectangle is refused first, because the aspect ratio divides by its height.
void GlSceneRenderer::DrawCamera(const Camera& camera, GLuint framebuffer, PixelRect viewport, bool srgb) {
    if (viewport.width <= 0 || viewport.height <= 0) return;
    View view;
    view.view = camera.WorldToCameraMatrix();
    view.projection = camera.ProjectionMatrix(float(viewport.width) / float(viewport.height));
    view.eye = camera.Transform().Position();
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    // glClear ignores the viewport but obeys the scissor box, so this keeps the clear from wiping
    // other cameras' parts of the framebuffer.
    glScissor(viewport.x, viewport.y, viewport.width, viewport.height);
    glEnable(GL_SCISSOR_TEST);
    if (!gles_) srgb ? glEnable(GL_FRAMEBUFFER_SRGB) : glDisable(GL_FRAMEBUFFER_SRGB);
    glDisable(GL_BLEND);
    // The masks limit glClear as well as drawing, so they must be open before the clear below.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glDepthMask(GL_TRUE);
    const Color& background = camera.BackgroundColor();
    glClearColor(background.r, background.g, background.b, background.a);
    switch (camera.ClearFlags()) {
        // Skybox mode clears the colour too, so the background shows if no sky can be drawn, and
        // the depth, which the sky itself does not write.
        case CameraClearFlags::Skybox:
        case CameraClearFlags::SolidColor: glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT); break;
        case CameraClearFlags::Depth: glClear(GL_DEPTH_BUFFER_BIT); break;
        case CameraClearFlags::Nothing: break;
    }
    if (camera.ClearFlags() == CameraClearFlags::Skybox) DrawSky(view);
    DrawScene(view);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Bakes the ambient light from the current skybox into ambient_. A changed sky affects the ambient
// term only after this runs again; the callback gives the bake the pixels of a cube face by
// reading them back from the GPU.
void GlSceneRenderer::UpdateEnvironment() {
    const Ref<Material>& sky = RenderSettings::Skybox();
    ambient_ = AmbientProbe::Bake(sky.Get(), LinearSpace(),
                                  [this](Cubemap& cube, int face) { return ops_.ReadTexture(cube, face); });
}

// Runs the depth mesh's vertex stage on the GPU and returns one displaced object-space position
// per mesh vertex, in vertex order.
std::vector<glm::vec3> GlSceneRenderer::CaptureDepthMeshVertices(Mesh& mesh, const Material& material,
                                                                  const MaterialPropertyBlock* block) {
    Program& capture = *depthMeshCapture_;
    GlMesh& gl = resources_.Ensure(mesh, capture.readsNormals);
    const GlProgram& program = capture.gl;
    glUseProgram(program.Handle());
    glm::mat4 identity(1.0f);
    glUniformMatrix4fv(program.UniformLocation("uModel"), 1, GL_FALSE, glm::value_ptr(identity));
    glUniformMatrix4fv(program.UniformLocation("uViewProjection"), 1, GL_FALSE, glm::value_ptr(identity));
    int unit = 0;
    BindMaterial(capture, material, block, unit);
    GLuint buffer = 0, feedback = 0;
    glGenBuffers(1, &buffer);
    glGenTransformFeedbacks(1, &feedback);
    // Tightly packed vectors of three floats, 12 bytes each: 100 vertices need 1200 bytes.
    std::size_t bytes = std::size_t(gl.vertexCount) * sizeof(glm::vec3);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, feedback);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STATIC_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    // Headless contexts have no default framebuffer; drawing needs a complete one even when
    // nothing is rasterised.
    glBindFramebuffer(GL_FRAMEBUFFER, emptyFramebuffer_);
    glEnable(GL_RASTERIZER_DISCARD);
    glBindVertexArray(gl.vertexArray);
    glBeginTransformFeedback(GL_POINTS);
    // Points without the index buffer give one output per vertex; drawing the indexed triangles
    // would record shared vertices several times.
    glDrawArrays(GL_POINTS, 0, gl.vertexCount);
    glEndTransformFeedback();
    glBindVertexArray(0);
    glDisable(GL_RASTERIZER_DISCARD);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<glm::vec3> positions(std::size_t(gl.vertexCount));
    // Mapping for reading waits until the GPU has written the buffer. If it fails, the result
    // still has one entry per vertex but holds no captured data.
    if (void* mapped = glMapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT)) {
        std::memcpy(positions.data(), mapped, bytes);
        glUnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
    }
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    glDeleteTransformFeedbacks(1, &feedback);
    glDeleteBuffers(1, &buffer);
    return positions;
}

}  // namespace engine
