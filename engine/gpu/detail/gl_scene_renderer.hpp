#pragma once
// Internal to engine/gpu: draws the render world (engine/render/render_world.hpp) from a camera.
// A pass clears its viewport as the camera says, draws the scene's sky material (when the camera
// clears to the sky), then every registered MeshRenderer with its material, property block and
// the lights that reach it. Reflection probes are rendered when asked for, and the ambient
// spherical harmonics are baked from the sky on DynamicGI::UpdateEnvironment().
//
// Programs are in a table keyed by the built-in shader names (builtin_shaders.hpp); each
// shader's uniform locations (its properties and their "_Decoded"/"_RepeatU"/"_RepeatV"
// companions) are looked up once and kept in the shader's device slot, so a frame builds no
// strings and allocates nothing.

#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include <epoxy/gl.h>
#include <glm/glm.hpp>

#include "engine/gpu/gl_context_features.hpp"
#include "engine/gpu/gl_program.hpp"
#include "engine/render/ambient_probe.hpp"
#include "engine/render/camera.hpp"

namespace engine {

class GlResources;
class GlTextureOps;
class Material;
class MaterialPropertyBlock;
class Mesh;
class MeshRenderer;
class ReflectionProbe;
class Shader;

class GlSceneRenderer {
public:
    static constexpr int kProbeSize = 128;

    GlSceneRenderer(GlResources& resources, GlTextureOps& ops, GlContextFeatures features);
    ~GlSceneRenderer();
    GlSceneRenderer(const GlSceneRenderer&) = delete;
    GlSceneRenderer& operator=(const GlSceneRenderer&) = delete;

    // One camera's pass into `viewport` of `framebuffer` (sRGB-encoded storage when `srgb`).
    void DrawCamera(const Camera& camera, GLuint framebuffer, PixelRect viewport, bool srgb);
    // Renders the probes that asked for it (or have never been rendered, or refresh every frame).
    void TakeProbeRequests();
    void RenderProbe(ReflectionProbe& probe);
    unsigned ProbeTexture(const ReflectionProbe& probe) const;

    void UpdateEnvironment();
    const AmbientProbe& Ambient() const { return ambient_; }

    std::vector<glm::vec3> CaptureDepthMeshVertices(Mesh& mesh, const Material& material,
                                                    const MaterialPropertyBlock* block);

    enum class Kind { Sky, Surface };
    struct Program;

private:
    struct View {
        glm::mat4 view{1.0f};
        glm::mat4 projection{1.0f};
        glm::vec3 eye{0.0f};
        bool forProbe = false;
    };
    struct PassLight {
        glm::vec4 position;   // xyz, w = type (0 directional, 1 point, 2 spot)
        glm::vec4 direction;  // xyz travel direction, w = cos of the spot's half angle
        glm::vec4 color;      // rgb colour times intensity, w = range
        float strength;       // for choosing the brightest
    };

    const Program* ProgramFor(Shader& shader, Kind kind);
    struct Binding;
    const Binding& BindingFor(Program& program, Shader& shader);
    void BindMaterial(const Program& program, const Material& material, const MaterialPropertyBlock* block,
                      int& unit);
    void CollectLights();
    void BindLights(const Program& program, const MeshRenderer& renderer, const Mesh& mesh);
    void DrawSky(const View& view);
    void DrawScene(const View& view);
    void DrawRenderer(const View& view, const MeshRenderer& renderer, Mesh& mesh);

    GlResources& resources_;
    GlTextureOps& ops_;
    bool gles_;
    std::vector<std::unique_ptr<Program>> programs_;
    std::unique_ptr<Program> depthMeshCapture_;
    std::vector<PassLight> lights_;  // of the pass, reused
    AmbientProbe ambient_;
    std::map<std::uint64_t, unsigned> probeTextures_;
    unsigned probeDepth_ = 0;
    unsigned probeFramebuffer_ = 0;
    unsigned emptyFramebuffer_ = 0;
};

}  // namespace engine
