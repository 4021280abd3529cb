/*
 * Ties a texture's shape to storage that comes and goes on the current device. The shape setters
 * go through RequireNotCreated(), so what the device reads in Create() holds until Release(),
 * after which the shape may change again. Destruction releases the storage before the base class
 * clears its own part.
 */
#include "engine/render/render_texture.hpp"

#include <stdexcept>
#include <string>

#include "engine/render/graphics_device.hpp"

namespace engine {

RenderTexture::RenderTexture(int width, int height, int depthBits, TextureFormat format, bool linear)
    : Texture(TextureDimension::Tex2D, width, height, linear), format_(format), depthBits_(depthBits) {
    if (depthBits != 0 && depthBits != 16 && depthBits != 24 && depthBits != 32) {
        throw std::invalid_argument("render texture depth must be 0, 16, 24 or 32 bits, got " +
                                    std::to_string(depthBits));
    }
}

Ref<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depthBits,
                                               TextureFormat format, bool linear) {
    // Returned without device storage, so the caller can still set the dimension or random write
    // before calling Create().
    auto texture = MakeObject<RenderTexture>(width, height, depthBits, format, linear);
    texture->SetName("TempBuffer " + std::to_string(width) + "x" + std::to_string(height));
    return texture;
}

void RenderTexture::ReleaseTemporary(const Ref<RenderTexture>& texture) {
    if (!texture) return;
    // Gives the storage back at once; a later Release() from OnDestroy() finds created_ false and
    // does nothing.
    texture->Release();
    Object::Destroy(texture);
}

void RenderTexture::RequireNotCreated(const char* what) const {
    if (created_) {
        throw std::logic_error(std::string("cannot change the ") + what + " of render texture '" +
                               Name() + "' after Create()");
    }
}

void RenderTexture::SetDimension(TextureDimension dimension) {
    RequireNotCreated("dimension");
    renderDimension_ = dimension;
}

void RenderTexture::SetVolumeDepth(int slices) {
    RequireNotCreated("volume depth");
    if (slices < 1) throw std::invalid_argument("volume depth must be at least 1");
    volumeDepth_ = slices;
}

void RenderTexture::SetEnableRandomWrite(bool enable) {
    RequireNotCreated("random-write flag");
    randomWrite_ = enable;
}

void RenderTexture::SetUseMipMap(bool enable) {
    RequireNotCreated("mipmap flag");
    useMipMap_ = enable;
}

bool RenderTexture::Create() {
    if (created_) return true;
    // If the device refuses, created_ stays false: the shape remains editable and Create() can be
    // tried again.
    created_ = GraphicsDevice::Current().CreateRenderTexture(*this);
    // New storage counts as a change, while the early return above keeps a repeated Create() from
    // raising the version.
    if (created_) BumpVersion();
    return created_;
}

void RenderTexture::Release() {
    if (!created_) return;
    GraphicsDevice::Current().ReleaseRenderTexture(*this);
    // Cleared after the device call, so the device still finds its data in the slot while
    // releasing.
    Device().Reset();
    created_ = false;
}

void RenderTexture::OnDestroy() {
    Release();
    Texture::OnDestroy();
}

}  // namespace engine
