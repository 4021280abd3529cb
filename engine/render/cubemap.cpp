/*
 * Stores six square faces back to back in one byte buffer and moves them between the CPU and the
 * current graphics device. Pixel accessors pass RequireReadable() first, which rejects a cube
 * whose CPU copy was given up and otherwise lets EnsureCpuPixels() run before the buffer is
 * touched. SetPixel() and writes through FacePixels() leave the version alone, so Apply() has to
 * follow them for a device to notice the change.
 */
#include "engine/render/cubemap.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

#include "engine/async/worker_pool.hpp"
#include "engine/render/graphics_device.hpp"

namespace engine {

Cubemap::Cubemap(Uninitialized, int size, TextureFormat format, bool mipChain, bool linear)
    : Texture(TextureDimension::Cube, size, size, linear),
      format_(format),
      bytesPerPixel_(BytesPerPixel(format)),
      mipChain_(mipChain) {
    pixels_.resize(FaceBytes() * 6);
}

Cubemap::Cubemap(int size, Buffer<std::uint8_t> pixels, TextureFormat format, bool mipChain, bool linear)
    : Texture(TextureDimension::Cube, size, size, linear),
      format_(format),
      bytesPerPixel_(BytesPerPixel(format)),
      mipChain_(mipChain),
      pixels_(std::move(pixels)) {
    // Checks the member, since the parameter has already been moved from. A size 2 cube at 4 bytes
    // per pixel needs 2 * 2 * 4 * 6 = 96 bytes.
    if (pixels_.size() != FaceBytes() * 6) {
        throw std::invalid_argument("Cubemap of size " + std::to_string(size) + " given " +
                                    std::to_string(pixels_.size()) + " bytes of faces");
    }
}

Cubemap::Cubemap(int size, TextureFormat format, bool mipChain, bool linear)
    : Cubemap(Uninitialized{}, size, format, mipChain, linear) {
    std::uint8_t* data = pixels_.data();
    ParallelFor(pixels_.size(), [data](std::size_t begin, std::size_t end) {
        std::memset(data + begin, 0, end - begin);
    }, std::size_t(1) << 20);
    // The delegated constructor leaves the flag set, but zeroed texels are real content.
    undefined_ = false;
}

std::size_t Cubemap::FaceBytes() const {
    // Widened before multiplying, because a large face can exceed the range of int.
    return std::size_t(width_) * std::size_t(width_) * std::size_t(bytesPerPixel_);
}

CubemapFace Cubemap::CheckFace(int face) {
    if (face < 0 || face > 5) throw std::out_of_range("cube face " + std::to_string(face) + " is not 0..5");
    return CubemapFace(face);
}

void Cubemap::RequireReadable() const {
    if (!readable_) {
        throw std::runtime_error("Cubemap '" + Name() +
                                 "' is not readable: its pixels are on the graphics device only");
    }
    EnsureCpuPixels();
}

void Cubemap::FreeCpuPixels() {
    undefined_ = false;  // the device's copy is the content
    Buffer<std::uint8_t>().swap(pixels_);
}

void Cubemap::ReadPixelsFromDevice() {
    // Filled aside and swapped in after all six reads, so a throwing device leaves pixels_ as it
    // was.
    Buffer<std::uint8_t> pixels(FaceBytes() * 6);
    auto& device = GraphicsDevice::Current();
    for (int face = 0; face < 6; ++face) {
        device.ReadPixels(*this, face, {pixels.data() + FaceBytes() * std::size_t(face), FaceBytes()}, bytesPerPixel_);
    }
    pixels_.swap(pixels);
}

std::span<std::uint8_t> Cubemap::FacePixels(CubemapFace face) {
    RequireReadable();
    return {pixels_.data() + FaceBytes() * std::size_t(CheckFace(int(face))), FaceBytes()};
}

std::span<const std::uint8_t> Cubemap::FacePixels(CubemapFace face) const {
    RequireReadable();
    return {pixels_.data() + FaceBytes() * std::size_t(CheckFace(int(face))), FaceBytes()};
}

std::size_t Cubemap::Offset(CubemapFace face, int x, int y) const {
    if (x < 0 || y < 0 || x >= width_ || y >= width_) {
        throw std::out_of_range("cube texel (" + std::to_string(x) + ", " + std::to_string(y) +
                                ") is outside a face of size " + std::to_string(width_));
    }
    // With size 4 and 4 bytes per pixel, face 2 at (1, 3) gives 64 * 2 + (3 * 4 + 1) * 4 = 180.
    return FaceBytes() * std::size_t(CheckFace(int(face))) +
           (std::size_t(y) * std::size_t(width_) + std::size_t(x)) * std::size_t(bytesPerPixel_);
}

Color32 Cubemap::GetPixel32(CubemapFace face, int x, int y) const {
    RequireReadable();
    const std::uint8_t* p = pixels_.data() + Offset(face, x, y);
    // Three-byte texels read as opaque; p[3] would belong to the next texel, or lie past the
    // buffer for the last one.
    return {p[0], p[1], p[2], bytesPerPixel_ == 4 ? p[3] : std::uint8_t(255)};
}

Color Cubemap::GetPixel(CubemapFace face, int x, int y) const { return ToColor(GetPixel32(face, x, y)); }

void Cubemap::SetPixel(CubemapFace face, int x, int y, const Color& color) {
    RequireReadable();
    std::uint8_t* p = pixels_.data() + Offset(face, x, y);
    p[0] = ToByte(color.r);
    p[1] = ToByte(color.g);
    p[2] = ToByte(color.b);
    if (bytesPerPixel_ == 4) p[3] = ToByte(color.a);
}

void Cubemap::Apply(bool /*updateMipmaps*/, bool makeNoLongerReadable) {
    undefined_ = false;
    // Must come before RequireReadable(), which would trigger the read-back this branch avoids.
    if (readable_ && ReadBackPending()) {
        if (!makeNoLongerReadable) return;
        ClearReadBackPending();
        readable_ = false;
        return;
    }
    RequireReadable();
    BumpVersion();
    if (makeNoLongerReadable) {
        // The upload needs the pixels, so it runs while the cube is still readable and before the
        // buffer is released.
        GraphicsDevice::Current().UploadTexture(*this);
        readable_ = false;
        Buffer<std::uint8_t>().swap(pixels_);
    }
}

void Cubemap::OnDestroy() {
    Texture::OnDestroy();
    readable_ = false;
    Buffer<std::uint8_t>().swap(pixels_);
}

}  // namespace engine
