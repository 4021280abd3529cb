#pragma once
// A texture that lives on the graphics device only: a render target or a compute kernel's output.
// Its shape (dimension, slices, random write, mipmaps) is set before Create(); Create() and
// Release() ask the current device for and give back its storage. The null device records the
// shape and keeps no storage.

#include "engine/render/texture.hpp"

namespace engine {

class RenderTexture : public Texture {
public:
    RenderTexture(int width, int height, int depthBits, TextureFormat format = TextureFormat::RGBA32,
                  bool linear = false);
    // A render texture for a short job; give it back with ReleaseTemporary. Not pooled.
    static Ref<RenderTexture> GetTemporary(int width, int height, int depthBits = 0,
                                           TextureFormat format = TextureFormat::RGBA32,
                                           bool linear = false);
    // Releases the device storage and destroys the texture.
    static void ReleaseTemporary(const Ref<RenderTexture>& texture);

    TextureFormat Format() const { return format_; }
    int DepthBits() const { return depthBits_; }
    TextureDimension RenderDimension() const { return renderDimension_; }
    // Slices of a 2D array (6 for a cube map's faces); 1 otherwise.
    int VolumeDepth() const { return volumeDepth_; }
    bool EnableRandomWrite() const { return randomWrite_; }
    bool UseMipMap() const { return useMipMap_; }

    // These change the shape and throw std::logic_error once the texture is created.
    void SetDimension(TextureDimension dimension);
    void SetVolumeDepth(int slices);
    void SetEnableRandomWrite(bool enable);
    void SetUseMipMap(bool enable);

    // Allocates the device storage (again after Release); true when it exists afterwards.
    bool Create();
    void Release();
    bool IsCreated() const { return created_; }

protected:
    void OnDestroy() override;

private:
    void RequireNotCreated(const char* what) const;

    TextureFormat format_;
    int depthBits_;
    TextureDimension renderDimension_ = TextureDimension::Tex2D;
    int volumeDepth_ = 1;
    bool randomWrite_ = false;
    bool useMipMap_ = false;
    bool created_ = false;
};

}  // namespace engine
