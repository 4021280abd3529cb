#pragma once
// The device of headless runs and tests: no GPU and no compute shaders, so every conversion takes
// its CPU path. Render textures get no storage; copies and conversions between textures whose
// pixels are on the CPU (2D textures and cube maps) are done on the CPU, anything that needs GPU
// storage fails with a clear error.

#include "engine/render/graphics_device.hpp"

namespace engine {

class NullGraphicsDevice : public GraphicsDevice {
public:
    std::string_view Name() const override { return "null"; }
    bool SupportsComputeShaders() const override { return false; }
    bool CreateRenderTexture(RenderTexture& texture) override;
    void ReleaseRenderTexture(RenderTexture& texture) override;
    void Dispatch(ComputeShader& shader, int kernel, int groupsX, int groupsY, int groupsZ) override;
    void CopyTexture(Texture& source, int sourceElement, int sourceMip, Texture& destination,
                     int destinationElement, int destinationMip) override;
    bool ConvertTexture(Texture& source, Texture& destination) override;
    void UploadTexture(Texture&) override {}
};

}  // namespace engine
