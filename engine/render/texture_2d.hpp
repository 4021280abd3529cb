#pragma once
// A 2D texture with CPU pixels: panoramas, depth maps, thumbnails. Rows are stored bottom row
// first (row 0 is v = 0), tightly packed, 8 bits per channel. Pixel access throws once the
// texture has been made non-readable (Apply(..., true)), as GPU-only textures cannot be read.
// A texture the device filled (a format conversion) reads its pixels back on first CPU access.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/render/color.hpp"
#include "engine/render/texture.hpp"

namespace engine {

// How a texture's texels are kept: `{.linear = true}` reads better than a bare bool.
struct TextureOptions {
    bool mipChain = false;  // a full chain of mip levels (MipmapCount)
    bool linear = false;    // texels are linear values, not sRGB-encoded colours
};

class Texture2D : public Texture {
public:
    // Pixels start transparent black.
    Texture2D(int width, int height, TextureFormat format = TextureFormat::RGBA32, TextureOptions options = {});
    // Takes `bottomRowFirst` as the pixel store without copying; its size must be
    // width * height * BytesPerPixel(format).
    Texture2D(int width, int height, TextureFormat format, std::vector<std::uint8_t>&& bottomRowFirst,
              TextureOptions options = {});
    static Ref<Texture2D> FromPixels(int width, int height, TextureFormat format,
                                     std::vector<std::uint8_t>&& bottomRowFirst, TextureOptions options = {});

    TextureFormat Format() const { return format_; }
    bool MipChain() const { return mipChain_; }
    int MipmapCount() const;
    bool IsReadable() const { return readable_; }

    std::span<std::uint8_t> RawData();
    std::span<const std::uint8_t> RawData() const;

    // Texel (x, y), y = 0 the bottom row; coordinates outside wrap or clamp by the wrap modes.
    Color GetPixel(int x, int y) const;
    void SetPixel(int x, int y, const Color& color);
    // Bilinear sample at (u, v) in 0..1, texel centres at (i + 0.5) / size, outside the range by
    // the wrap modes (default: repeat across u, clamp at the top and bottom).
    Color GetPixelBilinear(float u, float v) const;
    // Every texel, row by row from the bottom.
    std::vector<Color32> GetPixels32() const;
    void SetPixels32(std::span<const Color32> pixels);

    // Marks the pixels as changed for the device. `makeNoLongerReadable` hands them to the device
    // and frees the CPU copy. While the GPU copy is newer, as for a cube map (cubemap.hpp).
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

protected:
    void OnDestroy() override;
    bool HasCpuPixels() const override { return readable_; }
    void FreeCpuPixels() override;
    void ReadPixelsFromDevice() override;

private:
    void RequireReadable() const;
    std::size_t Offset(int x, int y) const {
        return (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * std::size_t(bytesPerPixel_);
    }
    Color LoadTexel(int x, int y) const;

    TextureFormat format_;
    int bytesPerPixel_;
    bool mipChain_;
    bool readable_ = true;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace engine
