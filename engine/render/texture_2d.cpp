/*
 * Keeps a 2D texture's bytes in one CPU buffer and moves them to and from the graphics device on
 * demand. Pixel reads and writes first pass through RequireReadable(), which refuses a texture
 * without CPU access and fetches pixels the device holds in a newer state. Edits stay on the CPU
 * until Apply() raises the version. While a read-back is pending the buffer is empty though the
 * texture still counts as readable, so code that touches pixels_ directly must run after that
 * check.
 */
#include "engine/render/texture_2d.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/render/graphics_device.hpp"
#include "engine/render/texel_address.hpp"

namespace engine {

// The base constructor rejects sizes of zero or less before the buffer size is computed.
// bytesPerPixel_ must stay declared before pixels_, whose length is calculated from it.
Texture2D::Texture2D(int width, int height, TextureFormat format, TextureOptions options)
    : Texture(TextureDimension::Tex2D, width, height, options.linear),
      format_(format),
      bytesPerPixel_(BytesPerPixel(format)),
      mipChain_(options.mipChain),
      pixels_(std::size_t(width) * std::size_t(height) * std::size_t(bytesPerPixel_)) {}

Texture2D::Texture2D(int width, int height, TextureFormat format,
                     std::vector<std::uint8_t>&& bottomRowFirst, TextureOptions options)
    : Texture(TextureDimension::Tex2D, width, height, options.linear),
      format_(format),
      bytesPerPixel_(BytesPerPixel(format)),
      mipChain_(options.mipChain) {
    std::size_t expected = std::size_t(width) * std::size_t(height) * std::size_t(bytesPerPixel_);
    if (bottomRowFirst.size() != expected) {
        throw std::invalid_argument("texture pixels: expected " + std::to_string(expected) +
                                    " bytes for " + std::to_string(width) + " x " +
                                    std::to_string(height) + ", got " +
                                    std::to_string(bottomRowFirst.size()));
    }
    // Moved only after the size check, so a rejected vector keeps its contents.
    pixels_ = std::move(bottomRowFirst);
}

Ref<Texture2D> Texture2D::FromPixels(int width, int height, TextureFormat format,
                                     std::vector<std::uint8_t>&& bottomRowFirst, TextureOptions options) {
    return MakeObject<Texture2D>(width, height, format, std::move(bottomRowFirst), options);
}

int Texture2D::MipmapCount() const {
    if (!mipChain_) return 1;
    int count = 1;
    // Halves the longer side, rounding down, until it reaches 1: 5 x 3 gives 5, 2, 1, so 3 levels.
    for (int size = std::max(width_, height_); size > 1; size /= 2) ++count;
    return count;
}

void Texture2D::RequireReadable() const {
    if (!readable_) {
        throw std::runtime_error("Texture '" + Name() +
                                 "' is not readable: its pixels are on the graphics device only");
    }
    EnsureCpuPixels();
}

// Swapping with an empty vector gives the memory back, which clear() would not. readable_ stays
// true so that the next access can refill the buffer.
void Texture2D::FreeCpuPixels() { std::vector<std::uint8_t>().swap(pixels_); }

// Runs while the read-back is still marked pending, so it must not call RawData(), which would
// enter it again. The local buffer is swapped in only on success; a throw leaves the read-back to
// be tried again.
void Texture2D::ReadPixelsFromDevice() {
    std::vector<std::uint8_t> pixels(std::size_t(width_) * std::size_t(height_) * std::size_t(bytesPerPixel_));
    GraphicsDevice::Current().ReadPixels(*this, 0, pixels, bytesPerPixel_);
    pixels_.swap(pixels);
}

std::span<std::uint8_t> Texture2D::RawData() {
    RequireReadable();
    return pixels_;
}

std::span<const std::uint8_t> Texture2D::RawData() const {
    RequireReadable();
    return pixels_;
}

// Checks nothing: callers wrap the coordinates and call RequireReadable() first.
Color Texture2D::LoadTexel(int x, int y) const {
    const std::uint8_t* p = pixels_.data() + Offset(x, y);
    constexpr float k = 1.0f / 255.0f;
    if (bytesPerPixel_ == 4) return {p[0] * k, p[1] * k, p[2] * k, p[3] * k};
    return {p[0] * k, p[1] * k, p[2] * k, 1.0f};
}

Color Texture2D::GetPixel(int x, int y) const {
    RequireReadable();
    return LoadTexel(WrapTexel(x, width_, WrapModeU()), WrapTexel(y, height_, WrapModeV()));
}

void Texture2D::SetPixel(int x, int y, const Color& color) {
    RequireReadable();
    std::uint8_t* p = pixels_.data() + Offset(WrapTexel(x, width_, WrapModeU()), WrapTexel(y, height_, WrapModeV()));
    p[0] = ToByte(color.r);
    p[1] = ToByte(color.g);
    p[2] = ToByte(color.b);
    if (bytesPerPixel_ == 4) p[3] = ToByte(color.a);
}

Color Texture2D::GetPixelBilinear(float u, float v) const {
    RequireReadable();
    float tx, ty;
    // Texel centres lie at half positions, hence the shift by 0.5. With width 4, u = 0.5 gives
    // 1.5: texels 1 and 2 in equal parts. u = 0 gives -0.5: texels -1 and 0, which become 3 and 0
    // when repeating, or 0 twice when clamping.
    int x0 = TexelFloor(u * float(width_) - 0.5f, tx);
    int y0 = TexelFloor(v * float(height_) - 0.5f, ty);
    int xa = WrapTexel(x0, width_, WrapModeU()), xb = WrapTexel(x0 + 1, width_, WrapModeU());
    int ya = WrapTexel(y0, height_, WrapModeV()), yb = WrapTexel(y0 + 1, height_, WrapModeV());
    Color c00 = LoadTexel(xa, ya), c10 = LoadTexel(xb, ya);
    Color c01 = LoadTexel(xa, yb), c11 = LoadTexel(xb, yb);
    auto lerp = [](float a, float b, float t) { return a + (b - a) * t; };
    auto mix = [&](float a00, float a10, float a01, float a11) {
        return lerp(lerp(a00, a10, tx), lerp(a01, a11, tx), ty);
    };
    return {mix(c00.r, c10.r, c01.r, c11.r), mix(c00.g, c10.g, c01.g, c11.g),
            mix(c00.b, c10.b, c01.b, c11.b), mix(c00.a, c10.a, c01.a, c11.a)};
}

std::vector<Color32> Texture2D::GetPixels32() const {
    RequireReadable();
    std::size_t count = std::size_t(width_) * std::size_t(height_);
    std::vector<Color32> out(count);
    const std::uint8_t* p = pixels_.data();
    for (std::size_t i = 0; i < count; ++i, p += bytesPerPixel_) {
        out[i] = {p[0], p[1], p[2], bytesPerPixel_ == 4 ? p[3] : std::uint8_t(255)};
    }
    return out;
}

void Texture2D::SetPixels32(std::span<const Color32> pixels) {
    // Needed even though every texel is overwritten: a pending read-back means there is no buffer
    // to write into.
    RequireReadable();
    std::size_t count = std::size_t(width_) * std::size_t(height_);
    if (pixels.size() != count) {
        throw std::invalid_argument("SetPixels32: expected " + std::to_string(count) +
                                    " colours, got " + std::to_string(pixels.size()));
    }
    std::uint8_t* p = pixels_.data();
    for (std::size_t i = 0; i < count; ++i, p += bytesPerPixel_) {
        p[0] = pixels[i].r;
        p[1] = pixels[i].g;
        p[2] = pixels[i].b;
        if (bytesPerPixel_ == 4) p[3] = pixels[i].a;
    }
}

void Texture2D::Apply(bool /*updateMipmaps*/, bool makeNoLongerReadable) {
    // With a read-back pending, the CPU has no edits to send, and a new version would call for an
    // upload from an empty buffer. Giving up readability then just drops the read-back and leaves
    // the GPU copy as the only one.
    if (readable_ && ReadBackPending()) {
        if (!makeNoLongerReadable) return;
        ClearReadBackPending();
        readable_ = false;
        return;
    }
    RequireReadable();
    BumpVersion();
    if (makeNoLongerReadable) {
        // The device takes its copy now: after this the pixels exist nowhere else.
        GraphicsDevice::Current().UploadTexture(*this);
        // Cleared after the upload, so RawData() still works during it and a throwing upload
        // leaves the pixels in place.
        readable_ = false;
        std::vector<std::uint8_t>().swap(pixels_);
    }
}

void Texture2D::OnDestroy() {
    Texture::OnDestroy();
    // Later pixel access then throws instead of indexing the emptied buffer.
    readable_ = false;
    std::vector<std::uint8_t>().swap(pixels_);
}

}  // namespace engine
