/*
 * Forwards texture copies and conversions to the current device, splitting a whole-texture copy
 * into one device call per cube face or array slice.
 */
#include "engine/render/graphics.hpp"

#include "engine/render/cubemap.hpp"
#include "engine/render/graphics_device.hpp"
#include "engine/render/render_texture.hpp"

namespace engine {
namespace {
// A render texture's own RenderDimension() is asked when the base dimension is not Cube; for an
// array the slice count is VolumeDepth().
int ElementCount(const Texture& texture) {
    if (texture.Dimension() == TextureDimension::Cube) return 6;
    if (auto render = dynamic_cast<const RenderTexture*>(&texture)) {
        switch (render->RenderDimension()) {
            case TextureDimension::Cube: return 6;
            case TextureDimension::Tex2DArray: return render->VolumeDepth();
            case TextureDimension::Tex2D: return 1;
        }
    }
    return 1;
}
}  // namespace

void Graphics::CopyTexture(Texture& source, Texture& destination) {
    // The source sets the count, so the destination needs at least as many elements: an array of
    // depth 8 makes 8 calls, each at mip 0.
    int elements = ElementCount(source);
    for (int element = 0; element < elements; ++element) {
        GraphicsDevice::Current().CopyTexture(source, element, 0, destination, element, 0);
    }
}

void Graphics::CopyTexture(Texture& source, int sourceElement, int sourceMip, Texture& destination,
                           int destinationElement, int destinationMip) {
    GraphicsDevice::Current().CopyTexture(source, sourceElement, sourceMip, destination,
                                          destinationElement, destinationMip);
}

bool Graphics::ConvertTexture(Texture& source, Texture& destination) {
    return GraphicsDevice::Current().ConvertTexture(source, destination);
}

}  // namespace engine
