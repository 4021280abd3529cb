#pragma once
// A cube texture with CPU pixels: the sky. Six square faces in the order +X, -X, +Y, -Y, +Z, -Z,
// one after the other; within a face texel (x, y) is at y * size + x with y = 0 the face's TOP
// row, which is OpenGL's cube-map face layout, so a device uploads each face as it is. A cube
// filled on the GPU holds no CPU pixels until something reads them (Texture::MarkGpuCopyNewer).

#include <cstdint>
#include <span>

#include "engine/render/buffer_allocator.hpp"
#include "engine/render/color.hpp"
#include "engine/render/texture.hpp"

namespace engine {

enum class CubemapFace { PositiveX = 0, NegativeX = 1, PositiveY = 2, NegativeY = 3, PositiveZ = 4, NegativeZ = 5 };

class Cubemap : public Texture {
public:
    // Texels start transparent black.
    Cubemap(int size, TextureFormat format = TextureFormat::RGBA32, bool mipChain = false,
            bool linear = false);
    // For kernels that write every texel themselves: the pixels are left as allocated (and a
    // device receiving GPU copies into it need not upload them first).
    struct Uninitialized {};
    Cubemap(Uninitialized, int size, TextureFormat format = TextureFormat::RGBA32,
            bool mipChain = false, bool linear = false);
    // Takes over faces made elsewhere (on worker threads), without a copy: six faces one after
    // the other, FaceBytes() each. Throws std::invalid_argument when the size does not match.
    Cubemap(int size, Buffer<std::uint8_t> pixels, TextureFormat format = TextureFormat::RGBA32,
            bool mipChain = false, bool linear = false);

    int Size() const { return width_; }
    TextureFormat Format() const { return format_; }
    bool MipChain() const { return mipChain_; }
    bool IsReadable() const { return readable_; }
    // True for a cube made Uninitialized that nothing has filled yet (no Apply, no GPU copy).
    bool PixelsUndefined() const { return undefined_; }
    std::size_t FaceBytes() const;

    // The face's texels, top row first.
    std::span<std::uint8_t> FacePixels(CubemapFace face);
    std::span<const std::uint8_t> FacePixels(CubemapFace face) const;
    std::span<std::uint8_t> FacePixels(int face) { return FacePixels(CheckFace(face)); }
    std::span<const std::uint8_t> FacePixels(int face) const { return FacePixels(CheckFace(face)); }

    Color GetPixel(CubemapFace face, int x, int y) const;
    void SetPixel(CubemapFace face, int x, int y, const Color& color);
    Color32 GetPixel32(CubemapFace face, int x, int y) const;

    // Marks CPU changes for the device. On a cube whose GPU copy is newer nothing can have changed
    // on the CPU (any access reads back first): Apply() leaves it, and `makeNoLongerReadable`
    // keeps the GPU copy without reading it back.
    void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);

protected:
    void OnDestroy() override;
    bool HasCpuPixels() const override { return readable_; }
    void FreeCpuPixels() override;
    void ReadPixelsFromDevice() override;

private:
    static CubemapFace CheckFace(int face);
    void RequireReadable() const;
    std::size_t Offset(CubemapFace face, int x, int y) const;

    TextureFormat format_;
    int bytesPerPixel_;
    bool mipChain_;
    bool readable_ = true;
    bool undefined_ = true;
    Buffer<std::uint8_t> pixels_;
};

}  // namespace engine
