#pragma once
// Base of every texture kind: size, dimension, colour encoding (sRGB or linear), sampling state,
// the version counter that Apply() bumps and the slot the graphics device keeps its copy in.
// Textures live on the CPU; a device uploads them when it needs them and their version changed.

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

protected:
    Texture(TextureDimension dimension, int width, int height, bool linear);
    void BumpVersion() { ++version_; }
    void OnDestroy() override;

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
};

}  // namespace engine
