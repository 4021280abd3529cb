#pragma once
// Internal to engine/gpu: the device's compute and copy work. Compute kernels (each kernel of a
// ComputeShader compiled with its name defined as `main`, on first dispatch), GPU copies between
// faces, slices and mips, format conversion by a full-screen blit, and read-back of any face or
// slice. Copies into a readable texture are read back into its CPU pixels too, so CPU and GPU
// never disagree about a texture. Needs the device's context current.

#include <cstdint>
#include <vector>

#include "engine/gpu/gl_program.hpp"

namespace engine {

class ComputeShader;
class GlResources;
class Texture;

class GlTextureOps {
public:
    GlTextureOps(GlResources& resources, bool gles, bool compute);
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

private:
    GlResources& resources_;
    bool gles_;
    bool compute_;
    GlProgram blit_;
    GLuint scratchFramebuffer_ = 0;
};

}  // namespace engine
