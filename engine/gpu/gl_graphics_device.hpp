#pragma once
// The OpenGL graphics device (4.3 core, or ES 3.1 with the same shaders): the GraphicsDevice of
// engine/render for a current GL context, and the renderer of scenes.
//
// Resources: textures, cube maps, meshes and render textures get their GL objects in their own
// DeviceData slot, uploaded when first used and again whenever their Version() moved on; the GL
// objects go when the engine object is destroyed (or with the device, whichever is first).
// Compute: ComputeShader sources are GLSL compute programs; each kernel is compiled with its name
// defined as `main`. Copies into a readable texture are read back into its CPU pixels too, so CPU
// and GPU never disagree about a texture.
//
// Drawing: Render() draws the active scene from a camera into a render target: the scene's sky
// material behind everything, then every enabled MeshRenderer with its material and property
// block. Pending reflection probe requests are rendered first; DynamicGI::UpdateEnvironment()
// recomputes the ambient spherical harmonics from the sky.
//
// Create it with the context current and destroy it before the context. Main thread only.

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/graphics_device.hpp"

namespace engine {

class Camera;
class Cubemap;
class GlRenderTarget;
class Material;
class MaterialPropertyBlock;
class Mesh;
class ReflectionProbe;

// Ambient light of the scene: order-2 spherical harmonics (9 RGB coefficients) of the sky's
// radiance, and the average colour.
struct AmbientProbe {
    std::array<glm::vec3, 9> coefficients{};
    glm::vec3 ambientColor{0.0f};
};

class GlGraphicsDevice : public GraphicsDevice {
public:
    GlGraphicsDevice();
    ~GlGraphicsDevice() override;
    GlGraphicsDevice(const GlGraphicsDevice&) = delete;
    GlGraphicsDevice& operator=(const GlGraphicsDevice&) = delete;

    // Creates a device for the current context, makes it GraphicsDevice::Current() and the
    // handler of DynamicGI::UpdateEnvironment(). Undo with Uninstall() before the context goes.
    static std::shared_ptr<GlGraphicsDevice> Install();
    static void Uninstall();

    std::string_view Name() const override { return name_; }
    bool SupportsComputeShaders() const override { return compute_; }
    bool CreateRenderTexture(RenderTexture& texture) override;
    void ReleaseRenderTexture(RenderTexture& texture) override;
    void Dispatch(ComputeShader& shader, int kernel, int groupsX, int groupsY, int groupsZ) override;
    void CopyTexture(Texture& source, int sourceElement, int sourceMip, Texture& destination,
                     int destinationElement, int destinationMip) override;
    bool ConvertTexture(Texture& source, Texture& destination) override;
    void UploadTexture(Texture& texture) override;

    bool IsGles() const { return gles_; }

    // Draws the active scene from `camera` into `target`.
    void Render(const Camera& camera, GlRenderTarget& target);
    // Renders one probe now into its cube texture (Render() does this for pending requests).
    void RenderProbe(ReflectionProbe& probe);
    // The GL cube texture of a rendered probe, 0 when it has none yet.
    unsigned ProbeTexture(const ReflectionProbe& probe) const;
    static constexpr int kProbeSize = 128;

    // Recomputes the ambient probe from RenderSettings::Skybox() (black without a sky texture).
    void UpdateEnvironment();
    const AmbientProbe& Ambient() const { return ambient_; }

    // The texture's GL name, uploading it first when needed.
    unsigned TextureName(Texture& texture);
    // One face (or array slice) as it is on the GPU: RGBA, top row first for cube faces and
    // slices, bottom row first for 2D textures (the CPU layouts of each kind).
    std::vector<std::uint8_t> ReadTexture(Texture& texture, int element);
    // The object-space positions the depth-mesh program's vertex stage gives for `mesh` with the
    // material and block (transform feedback), one per vertex.
    std::vector<glm::vec3> CaptureDepthMeshVertices(Mesh& mesh, const Material& material,
                                                    const MaterialPropertyBlock* block);

    struct Resources;

private:
    struct Programs;
    struct DrawContext;

    void DrawScene(const DrawContext& context);
    void DrawSky(const DrawContext& context);
    void DrawRenderer(const DrawContext& context, const class MeshRenderer& renderer, Mesh& mesh);
    void BindMaterial(const class GlProgram& program, const Material& material,
                      const MaterialPropertyBlock* block, int& unit);
    void TakeProbeRequests();

    std::string name_;
    bool gles_ = false;
    bool compute_ = false;
    std::shared_ptr<bool> alive_;
    std::unique_ptr<Programs> programs_;
    std::unique_ptr<Resources> resources_;
    AmbientProbe ambient_;
    std::map<std::uint64_t, unsigned> probeTextures_;
    unsigned probeDepth_ = 0;
    unsigned probeFramebuffer_ = 0;
    unsigned scratchFramebuffer_ = 0;
    unsigned emptyFramebuffer_ = 0;
    unsigned emptyVertexArray_ = 0;
};

}  // namespace engine
