#pragma once
// Base of every texture kind: size, dimension, colour encoding (sRGB or linear), sampling state,
// the version counter that Apply() bumps and the slot the graphics device keeps its copy in.
// Textures live on the CPU; a device uploads them when it needs them and their version changed.
// A device that writes a texture's content itself (a kernel's output copied in, a conversion)
// marks its GPU copy newer instead of reading it back: the CPU pixels are read back from the
// device once, the first time anything on the CPU asks for them, so CPU and GPU still agree.

#include <cstdint>
#include <string>

#include "engine/core/object.hpp"
#include "engine/render/device_resource.hpp"

namespace engine {

// 8 bits per channel.
enum class TextureFormat { RGBA32, RGB24 };
int BytesPerPixel(TextureFormat format);

enum class TextureDimension { Tex2D, Cube, Tex2DArray };
enum class FilterMode { Point, Bilinear, Trilinear };
enum class TextureWrapMode { Repeat, Clamp };

class Texture : public Object {
public:
    int Width() const { return width_; }
    int Height() const { return height_; }
    TextureDimension Dimension() const { return dimension_; }
    // False: texels are sRGB-encoded colours (decoded on sampling in linear colour space).
    bool IsLinear() const { return linear_; }

    FilterMode GetFilterMode() const { return filterMode_; }
    void SetFilterMode(FilterMode mode) { filterMode_ = mode; }
    // Horizontal and vertical wrapping of GetPixelBilinear and of the device's sampler.
    TextureWrapMode WrapModeU() const { return wrapU_; }
    TextureWrapMode WrapModeV() const { return wrapV_; }
    void SetWrapMode(TextureWrapMode mode) { wrapU_ = wrapV_ = mode; }
    void SetWrapModeU(TextureWrapMode mode) { wrapU_ = mode; }
    void SetWrapModeV(TextureWrapMode mode) { wrapV_ = mode; }

    // Starts at 1 and grows with every Apply() (or other change the device must see).
    std::uint64_t Version() const { return version_; }
    DeviceData& Device() { return device_; }
    const DeviceData& Device() const { return device_; }

    // For the device, after it wrote the whole content on the GPU: the CPU pixels are stale and
    // freed now; the next CPU access reads them back (GraphicsDevice::ReadPixels). The version
    // stays, so the GPU copy is not overwritten by an upload. Nothing happens for a texture
    // without CPU pixels (a render texture, a non-readable one).
    void MarkGpuCopyNewer();
    // True while the GPU copy is newer than the CPU pixels and nothing has asked for them yet.
    bool ReadBackPending() const { return readBackPending_; }
    // Reads back every pending texture through the current device. GraphicsDevice::SetCurrent
    // calls it before the device is replaced, since the GPU copies go with it.
    static void ReadBackAllPending();
    // Textures of every kind made and not yet destroyed or freed (leak checks read it).
    static std::size_t LiveTextureCount();

protected:
    Texture(TextureDimension dimension, int width, int height, bool linear);
    ~Texture() override;
    void BumpVersion() { ++version_; }
    void OnDestroy() override;
    // Every CPU pixel access calls this first: it reads the pixels back when the GPU copy is
    // newer (throws std::runtime_error, the read-back still pending, when the device cannot).
    void EnsureCpuPixels() const;
    // For textures with CPU pixels: whether there are any, freeing them, and filling them from
    // the device (allocating them first) in their own layout.
    virtual bool HasCpuPixels() const { return false; }
    virtual void FreeCpuPixels() {}
    virtual void ReadPixelsFromDevice() {}
    // Done with the read-back (or with the texture): it leaves the pending set.
    void ClearReadBackPending();

    int width_;
    int height_;

private:
    TextureDimension dimension_;
    bool linear_;
    FilterMode filterMode_ = FilterMode::Bilinear;
    // Panoramas wrap around horizontally and stop at the poles.
    TextureWrapMode wrapU_ = TextureWrapMode::Repeat;
    TextureWrapMode wrapV_ = TextureWrapMode::Clamp;
    std::uint64_t version_ = 1;
    DeviceData device_;
    bool readBackPending_ = false;
};

}  // namespace engine
