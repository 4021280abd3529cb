#pragma once
// What the CPU-side resources need from a graphics backend: capability queries, render texture
// storage, compute dispatch, GPU copies and format conversion, and an upload hook for textures
// whose CPU pixels are about to be freed, and the read-back of textures whose GPU copy is newer
// than their CPU pixels (Texture::MarkGpuCopyNewer). Exactly one device is current; the NullGraphicsDevice
// (no GPU, no compute) is installed until a real device replaces it, so the CPU paths run.
// Main thread only.

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace engine {

class ComputeShader;
class RenderTexture;
class Texture;

class GraphicsDevice {
public:
    virtual ~GraphicsDevice() = default;

    virtual std::string_view Name() const = 0;
    virtual bool SupportsComputeShaders() const = 0;
    // The type name of the active render pipeline asset; empty for the built-in pipeline.
    virtual std::string_view RenderPipelineAssetTypeName() const { return {}; }

    // Storage for a render texture of the texture's shape; false when the device cannot make it.
    virtual bool CreateRenderTexture(RenderTexture& texture) = 0;
    virtual void ReleaseRenderTexture(RenderTexture& texture) = 0;

    // Runs a kernel with the shader's current bindings and integers.
    virtual void Dispatch(ComputeShader& shader, int kernel, int groupsX, int groupsY, int groupsZ) = 0;

    // Copies one element (face or array slice; 0 for plain 2D textures) at one mip level; the
    // regions must have the same size and format. Throws std::runtime_error when impossible.
    // When the destination also has CPU pixels (a Cubemap filled by the compute path), the GPU
    // copy is the content: the device reads it back into them or at least records the
    // destination's Version() as uploaded, so that stale CPU pixels never overwrite it.
    virtual void CopyTexture(Texture& source, int sourceElement, int sourceMip, Texture& destination,
                             int destinationElement, int destinationMip) = 0;
    // Converts `source` into `destination` (same size, any formats); false when unsupported.
    virtual bool ConvertTexture(Texture& source, Texture& destination) = 0;

    // Called when a texture's CPU copy is about to be freed: the device must take its pixels now.
    virtual void UploadTexture(Texture& texture) = 0;

    // Reads mip 0 of one element (face or slice; 0 for plain 2D textures) of the device's copy of
    // `texture` into `destination`, in the texture's CPU layout (cube faces top row first, 2D
    // textures bottom row first) with `bytesPerPixel` 3 or 4. Throws std::runtime_error when the
    // device holds no copy of it (the null device never does).
    virtual void ReadPixels(Texture& texture, int element, std::span<std::uint8_t> destination,
                            int bytesPerPixel);
    // The largest cube face the device can hold.
    virtual int MaxCubemapSize() const { return 16384; }

    // The current device (the null device unless another was installed).
    static GraphicsDevice& Current();
    // Installs `device`; nullptr goes back to the null device. Textures waiting for a read-back
    // are read back through the outgoing device first.
    static void SetCurrent(std::shared_ptr<GraphicsDevice> device);
};

}  // namespace engine
