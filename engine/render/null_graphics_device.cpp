/*
 * Copies and converts pixels between textures held in CPU memory and throws for work that needs a
 * GPU. PixelsOf() gives a view of one texture element, and Convert() moves rows between two views.
 * Convert() checks no sizes, so CopyTexture() and ConvertTexture() compare them first. A mismatch
 * makes CopyTexture() throw, while ConvertTexture() returns false.
 */
#include "engine/render/null_graphics_device.hpp"

#include <algorithm>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/render/compute_shader.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/render_texture.hpp"
#include "engine/render/texture_2d.hpp"

namespace engine {
namespace {
// A view that owns nothing: writes through `bytes` land in the texture, which must outlive it.
struct CpuImage {
    std::span<std::uint8_t> bytes;
    int width = 0;
    int height = 0;
    TextureFormat format = TextureFormat::RGBA32;
    // Rows run from the top (cube faces) or from the bottom (2D textures).
    bool topRowFirst = false;
};

[[noreturn]] void NoStorage(const Texture& texture) {
    throw std::runtime_error("the null graphics device keeps no GPU storage: cannot use texture '" +
                             texture.Name() + "'");
}

CpuImage PixelsOf(Texture& texture, int element, int mip) {
    if (mip != 0) throw std::runtime_error("the null graphics device has mip level 0 only");
    if (auto plain = dynamic_cast<Texture2D*>(&texture)) {
        if (element != 0) throw std::out_of_range("a 2D texture has element 0 only");
        return {plain->RawData(), plain->Width(), plain->Height(), plain->Format(), false};
    }
    if (auto cube = dynamic_cast<Cubemap*>(&texture)) {
        return {cube->FacePixels(element), cube->Size(), cube->Size(), cube->Format(), true};
    }
    NoStorage(texture);
}

void Convert(const CpuImage& from, const CpuImage& to) {
    int inBytes = BytesPerPixel(from.format), outBytes = BytesPerPixel(to.format);
    for (int y = 0; y < to.height; ++y) {
        // Flips the image when the row orders differ, as between a cube face and a 2D texture: at
        // height 4, output row 0 reads source row 3.
        int sourceRow = from.topRowFirst == to.topRowFirst ? y : to.height - 1 - y;
        const std::uint8_t* in = from.bytes.data() + std::size_t(sourceRow) * from.width * inBytes;
        std::uint8_t* out = to.bytes.data() + std::size_t(y) * to.width * outBytes;
        // Pixels of equal size are copied byte for byte, with no reordering of channels.
        if (inBytes == outBytes) {
            std::memcpy(out, in, std::size_t(to.width) * outBytes);
            continue;
        }
        for (int x = 0; x < to.width; ++x, in += inBytes, out += outBytes) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            // Reached when the sizes differ, here 3 and 4 bytes. A source without alpha becomes
            // opaque, so (10, 20, 30) turns into (10, 20, 30, 255); the other way alpha is
            // dropped.
            if (outBytes == 4) out[3] = inBytes == 4 ? in[3] : 255;
        }
    }
}
}  // namespace

// Reports success without creating storage, so the failure comes later, when the texture's pixels
// are needed.
bool NullGraphicsDevice::CreateRenderTexture(RenderTexture&) { return true; }

void NullGraphicsDevice::ReleaseRenderTexture(RenderTexture&) {}

void NullGraphicsDevice::Dispatch(ComputeShader& shader, int, int, int, int) {
    throw std::runtime_error("the null graphics device cannot run compute shader '" + shader.Name() + "'");
}

void NullGraphicsDevice::CopyTexture(Texture& source, int sourceElement, int sourceMip,
                                     Texture& destination, int destinationElement, int destinationMip) {
    CpuImage from = PixelsOf(source, sourceElement, sourceMip);
    CpuImage to = PixelsOf(destination, destinationElement, destinationMip);
    // Formats must match too, so Convert() takes its whole-row path here and at most flips the
    // rows.
    if (from.width != to.width || from.height != to.height || from.format != to.format) {
        throw std::runtime_error("CopyTexture needs the same size and format: '" + source.Name() +
                                 "' to '" + destination.Name() + "'");
    }
    Convert(from, to);
}

bool NullGraphicsDevice::ConvertTexture(Texture& source, Texture& destination) {
    // Tested before PixelsOf(), which would throw; false leaves the choice of another way to the
    // caller.
    if (dynamic_cast<RenderTexture*>(&source) || dynamic_cast<RenderTexture*>(&destination)) return false;
    if (source.Width() != destination.Width() || source.Height() != destination.Height()) return false;
    int elements = source.Dimension() == TextureDimension::Cube ? 6 : 1;
    // Cube maps pair only with cube maps, face by face.
    if ((destination.Dimension() == TextureDimension::Cube ? 6 : 1) != elements) return false;
    for (int element = 0; element < elements; ++element) {
        Convert(PixelsOf(source, element, 0), PixelsOf(destination, element, 0));
    }
    return true;
}

}  // namespace engine
