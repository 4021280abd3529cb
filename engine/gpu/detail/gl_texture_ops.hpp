#pragma once
// Internal to engine/gpu: the device's compute and copy work. Compute kernels (each kernel of a
// ComputeShader compiled with its name defined as `main`, on first dispatch), GPU copies between
// faces, slices and mips, format conversion by a full-screen blit, and read-back of any face or
// slice. A readable texture that a copy or conversion wrote is marked as having the newer copy on
// the GPU (Texture::MarkGpuCopyNewer) and reads it back only when its CPU pixels are asked for,
// so CPU and GPU never disagree about a texture. Needs the device's context current.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/gpu/gl_context_features.hpp"
#include "engine/gpu/gl_program.hpp"

namespace engine {

class ComputeShader;
class GlResources;
struct GlTexture;
class Texture;

class GlTextureOps {
public:
    GlTextureOps(GlResources& resources, GlContextFeatures features);
    ~GlTextureOps();
    GlTextureOps(const GlTextureOps&) = delete;
    GlTextureOps& operator=(const GlTextureOps&) = delete;

    void Dispatch(ComputeShader& shader, int kernel, int groupsX, int groupsY, int groupsZ);
    void CopyTexture(Texture& source, int sourceElement, int sourceMip, Texture& destination,
                     int destinationElement, int destinationMip);
    bool ConvertTexture(Texture& source, Texture& destination);
    // One face (or array slice) as it is on the GPU: RGBA, top row first for cube faces and
    // slices, bottom row first for 2D textures (the CPU layouts of each kind).
    std::vector<std::uint8_t> ReadTexture(Texture& texture, int element);
    // The same into `destination` with 3 or 4 bytes a pixel, from the copy the device holds now
    // (nothing is uploaded first: this is the read-back of a texture whose GPU copy is newer).
    void ReadPixels(Texture& texture, int element, std::span<std::uint8_t> destination, int bytesPerPixel);

private:
    void ReadInto(const GlTexture& gl, int element, GLenum format, void* destination);

    GlResources& resources_;
    bool gles_;
    bool compute_;
    GlProgram blit_;
    GLuint scratchFramebuffer_ = 0;
};

}  // namespace engine
