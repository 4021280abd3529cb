#pragma once
// The OpenGL graphics device (4.3 core, or ES 3.1 with the same shaders): the GraphicsDevice of
// engine/render for a current GL context, and the renderer of scenes. Its work is split by job:
//   detail/gl_resources.hpp       GL objects of textures, cube maps, meshes, render textures; uploads
//   detail/gl_texture_ops.hpp     compute kernels, GPU copies, format conversion, read-back
//   detail/gl_scene_renderer.hpp  camera passes over the render world, probes, the ambient bake
//
// Render() draws one camera's pass over the RenderWorld into its viewport of a render target
// (the frame composer in engine/app calls it per camera, in depth order). Pending reflection
// probe requests are rendered first; DynamicGI::UpdateEnvironment() recomputes the ambient
// spherical harmonics from the sky.
//
// Create it with the context current and destroy it before the context. Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/ambient_probe.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/graphics_device.hpp"

namespace engine {

class GlFramebuffer;
class GlResources;
class GlSceneRenderer;
class GlTextureOps;
class Material;
class MaterialPropertyBlock;
class Mesh;
class ReflectionProbe;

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
    void ReadPixels(Texture& texture, int element, std::span<std::uint8_t> destination, int bytesPerPixel) override;
    int MaxCubemapSize() const override { return maxCubemapSize_; }

    bool IsGles() const { return gles_; }
    // GL texture objects of this process's devices not yet deleted (leak checks read it).
    static std::size_t LiveGlTextureCount();

    // Draws the render world from `camera` into its Rect() of `target`, cleared as the camera
    // says (the whole target for the default rectangle).
    void Render(const Camera& camera, GlFramebuffer& target);
    // The same into an explicit viewport of `target`.
    void Render(const Camera& camera, GlFramebuffer& target, PixelRect viewport);
    // The same into a framebuffer of the caller's (a camera's target texture with a depth buffer).
    void Render(const Camera& camera, unsigned framebuffer, PixelRect viewport, bool srgb);
    // Renders one probe now into its cube texture (Render() does this for pending requests).
    void RenderProbe(ReflectionProbe& probe);
    // The GL cube texture of a rendered probe, 0 when it has none yet.
    unsigned ProbeTexture(const ReflectionProbe& probe) const;
    static constexpr int kProbeSize = 128;

    // Recomputes the ambient probe from RenderSettings::Skybox() (black without a sky texture).
    void UpdateEnvironment();
    const AmbientProbe& Ambient() const;

    // The texture's GL name, uploading it first when needed.
    unsigned TextureName(Texture& texture);
    // One face (or array slice) as it is on the GPU: RGBA, top row first for cube faces and
    // slices, bottom row first for 2D textures (the CPU layouts of each kind).
    std::vector<std::uint8_t> ReadTexture(Texture& texture, int element);
    // The object-space positions the depth-mesh program's vertex stage gives for `mesh` with the
    // material and block (transform feedback), one per vertex.
    std::vector<glm::vec3> CaptureDepthMeshVertices(Mesh& mesh, const Material& material,
                                                    const MaterialPropertyBlock* block);

private:
    std::string name_;
    bool gles_ = false;
    bool compute_ = false;
    int maxCubemapSize_ = 0;
    std::unique_ptr<GlResources> resources_;
    std::unique_ptr<GlTextureOps> ops_;
    std::unique_ptr<GlSceneRenderer> scene_;
};

}  // namespace engine
