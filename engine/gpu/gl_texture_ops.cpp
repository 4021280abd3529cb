/*
 * Runs compute kernels on textures and moves pixels between textures and back to the CPU. Each
 * operation turns engine textures into GL ones through GlResources, and the copies and conversions
 * then mark the destination so that its GPU copy counts as the newer one. Readback and conversion
 * share one scratch framebuffer, to which they attach a texture for the time of the call.
 * CopyTexture moves raw texels between equal sizes, while ConvertTexture draws a full-screen
 * triangle and so can change the format.
 */
#include "engine/gpu/detail/gl_texture_ops.hpp"

#include <algorithm>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>

#include "engine/gpu/detail/gl_resources.hpp"
#include "engine/gpu/gl_shader_sources.hpp"
#include "engine/render/compute_shader.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/render_texture.hpp"
#include "engine/render/texture_2d.hpp"

namespace engine {
namespace {
namespace src = gl_shader_sources;

bool LinearSpace() { return GlResources::LinearSpace(); }

// The compiled kernels of one compute shader, stored in that shader's device data, so they may
// outlive the GL device. The shared flag tells the destructor which came first: if it is false or
// absent, each program is abandoned before its own destructor runs.
struct GlKernelPrograms : DeviceResource {
    std::shared_ptr<bool> alive;
    std::vector<std::unique_ptr<GlProgram>> programs;  // per kernel, compiled on first dispatch
    ~GlKernelPrograms() override {
        if (alive && *alive) return;
        for (auto& program : programs) {
            if (program) program->Abandon();
        }
    }
};

// Tells storage images from samplers, which Dispatch binds in different ways. A type not listed is
// treated as a sampler.
bool IsImageType(GLenum type) {
    switch (type) {
        case GL_IMAGE_2D: case GL_IMAGE_2D_ARRAY: case GL_IMAGE_CUBE: case GL_IMAGE_3D: return true;
        default: return false;
    }
}

}  // namespace

GlTextureOps::GlTextureOps(GlResources& resources, GlContextFeatures features)
    : resources_(resources), gles_(features.gles), compute_(features.computeShaders) {
    std::string preamble = src::Preamble(gles_);
    blit_ = GlProgram("blit", {{GL_VERTEX_SHADER, preamble + std::string(src::kBlitVertex)},
                               {GL_FRAGMENT_SHADER, preamble + std::string(src::kBlitFragment)}});
    glGenFramebuffers(1, &scratchFramebuffer_);
}

GlTextureOps::~GlTextureOps() { glDeleteFramebuffers(1, &scratchFramebuffer_); }

// Compiles the kernel on first use, binds its textures and integers, runs it and waits on a
// barrier. Throws when the context lacks compute shaders, the kernel index is bad or a texture the
// kernel uses is unset.
void GlTextureOps::Dispatch(ComputeShader& shader, int kernel, int groupsX, int groupsY, int groupsZ) {
    if (!compute_) throw std::runtime_error("this OpenGL context has no compute shaders");
    auto& data = shader.Device();
    GlKernelPrograms* kernels = Live<GlKernelPrograms>(data);
    if (!kernels) {
        auto made = std::make_unique<GlKernelPrograms>();
        made->alive = resources_.Alive();
        made->programs.resize(shader.Kernels().size());
        // The raw pointer stays good after the move below, which hands over ownership without
        // moving the object.
        kernels = made.get();
        data.resource = std::move(made);
    }
    // at() is the check on the kernel index: a negative one turns into a huge unsigned value and
    // throws std::out_of_range, so the plain indexing below is in range.
    auto& program = kernels->programs.at(std::size_t(kernel));
    if (!program) {
        const std::string& kernelName = shader.Kernels()[std::size_t(kernel)];
        // GLSL's entry point has to be called main, so the chosen kernel is renamed by macro; for
        // a kernel CSMain the line reads \"#define CSMain main\". It comes after the preamble
        // because #version must stay first.
        std::string text = src::Preamble(gles_) + "#define " + kernelName + " main\n" + shader.Source();
        program = std::make_unique<GlProgram>(shader.Name() + "/" + kernelName,
                                              std::vector<GlProgram::Stage>{{GL_COMPUTE_SHADER, text}});
    }
    glUseProgram(program->Handle());
    GlResources& uploader = resources_;
    int samplerUnit = 0;
    for (const auto& [name, texture] : shader.TextureBindings(kernel)) {
        const auto* uniform = program->Find(name);
        // Tested before the null check, so an unset texture is an error only if the linked kernel
        // really uses it.
        if (!uniform) continue;
        if (!texture) {
            throw std::invalid_argument("compute shader '" + shader.Name() + "': texture '" + name + "' is not set");
        }
        GlTexture& gl = uploader.Ensure(*texture);
        if (IsImageType(uniform->type)) {
            // The image is bound as GL_RGBA8 below, and sRGB formats cannot be bound as images, so
            // anything else is refused here with a readable message.
            if (gl.decoded || (gl.internalFormat != GL_RGBA8)) {
                throw std::invalid_argument("compute shader '" + shader.Name() + "': '" + name +
                                            "' must be an RGBA32 texture without sRGB decoding");
            }
            GLint unit = 0;
            // The unit comes from the shader's own binding layout; ES does not let glUniform1i
            // change an image uniform. Samplers instead get units counted up from 0.
            glGetUniformiv(program->Handle(), uniform->location, &unit);
            // Arrays and cubes are bound with all their layers, so that a kernel can write to each
            // face; a 2D texture has just the one.
            glBindImageTexture(GLuint(unit), gl.name, 0, gl.target != GL_TEXTURE_2D ? GL_TRUE : GL_FALSE, 0,
                               GL_READ_WRITE, GL_RGBA8);
        } else {
            glActiveTexture(GLenum(GL_TEXTURE0 + samplerUnit));
            glBindTexture(gl.target, gl.name);
            glUniform1i(uniform->location, samplerUnit++);
            if (GLint decoded = program->UniformLocation(name + "_Decoded"); decoded >= 0) glUniform1i(decoded, gl.decoded);
        }
    }
    for (const auto& [name, value] : shader.Ints()) {
        if (GLint location = program->UniformLocation(name); location >= 0) glUniform1i(location, value);
    }
    if (GLint location = program->UniformLocation("uLinear"); location >= 0) glUniform1i(location, LinearSpace());
    glDispatchCompute(GLuint(groupsX), GLuint(groupsY), GLuint(groupsZ));
    // Image writes are not ordered with later commands by themselves; the barrier makes them
    // visible to whatever sampling, copying or reading comes next.
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

// Reads mip 0 of one face, slice or plain 2D texture through the scratch framebuffer. The caller
// checks element and provides room for width * height texels of the given format.
void GlTextureOps::ReadInto(const GlTexture& gl, int element, GLenum format, void* destination) {
    glBindFramebuffer(GL_FRAMEBUFFER, scratchFramebuffer_);
    if (gl.target == GL_TEXTURE_2D_ARRAY) {
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, gl.name, 0, element);
    } else {
        GLenum image = gl.target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + element) : gl.target;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, image, gl.name, 0);
    }
    if (!gles_) glDisable(GL_FRAMEBUFFER_SRGB);
    // The default alignment of 4 would pad RGB rows: 5 texels take 15 bytes but would fill 16, and
    // run past a tightly sized destination.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, gl.width, gl.height, format, GL_UNSIGNED_BYTE, destination);
    // Detaches the texture, so the scratch framebuffer does not hold on to it or feed back into
    // later sampling.
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Returns one element as RGBA bytes, 4 per texel. Ensure comes first, so this also works for a
// texture that so far has only CPU pixels.
std::vector<std::uint8_t> GlTextureOps::ReadTexture(Texture& texture, int element) {
    GlTexture& gl = resources_.Ensure(texture);
    if (element < 0 || element >= gl.layers) {
        throw std::out_of_range("texture '" + texture.Name() + "' has no element " + std::to_string(element));
    }
    std::vector<std::uint8_t> pixels(std::size_t(gl.width) * std::size_t(gl.height) * 4);
    ReadInto(gl, element, GL_RGBA, pixels.data());
    return pixels;
}

void GlTextureOps::ReadPixels(Texture& texture, int element, std::span<std::uint8_t> destination, int bytesPerPixel) {
    // Takes the GPU copy as it stands and uploads nothing, since the point is to fetch what the
    // GPU holds; without a live copy there is nothing to read.
    GlTexture* gl = Live<GlTexture>(texture.Device());
    if (!gl) throw std::runtime_error("the OpenGL device holds no copy of texture '" + texture.Name() + "' to read back");
    if (element < 0 || element >= gl->layers) {
        throw std::out_of_range("texture '" + texture.Name() + "' has no element " + std::to_string(element));
    }
    std::size_t texels = std::size_t(gl->width) * std::size_t(gl->height);
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || destination.size() != texels * std::size_t(bytesPerPixel)) {
        throw std::invalid_argument("ReadPixels: the destination does not fit texture '" + texture.Name() + "'");
    }
    // ES reads RGBA bytes only; desktop GL packs RGB itself.
    if (bytesPerPixel == 4 || !gles_) {
        ReadInto(*gl, element, bytesPerPixel == 4 ? GL_RGBA : GL_RGB, destination.data());
        return;
    }
    std::vector<std::uint8_t> rgba(texels * 4);
    ReadInto(*gl, element, GL_RGBA, rgba.data());
    // Drops the alpha byte: texel 2 goes from bytes 8 to 10 of the RGBA buffer to bytes 6 to 8 of
    // the destination.
    for (std::size_t i = 0; i < texels; ++i) std::memcpy(&destination[i * 3], &rgba[i * 4], 3);
}


// Copies one mip of one face or slice on the GPU without converting anything. Levels, elements,
// sizes and formats are checked first and throw, as glCopyImageSubData would only raise a GL
// error.
void GlTextureOps::CopyTexture(Texture& source, int sourceElement, int sourceMip, Texture& destination,
                                   int destinationElement, int destinationMip) {
    GlResources& uploader = resources_;
    GlTexture& from = uploader.Ensure(source);
    GlTexture* to = nullptr;
    auto* cube = dynamic_cast<Cubemap*>(&destination);
    if (cube && cube->PixelsUndefined() && !Live<GlTexture>(cube->Device())) {
        // A cube map made to receive copies: its storage is allocated, not uploaded. Any other
        // cube is uploaded first, so that the faces not copied keep what the CPU gave them.
        to = &uploader.AllocateCube(*cube);
        cube->Device().uploadedVersion = cube->Version();
    } else {
        to = &uploader.Ensure(destination);
    }
    // Each mip halves the size, rounding down but not below 1: a size of 5 gives 2 at mip 1, 1 at
    // mip 2 and 1 at mip 3. Mip 1 of a 256 texture therefore fits mip 0 of a 128 one.
    auto mipSize = [](int size, int mip) { return std::max(1, size >> mip); };
    if (sourceMip < 0 || sourceMip >= from.levels || destinationMip < 0 || destinationMip >= to->levels) {
        throw std::runtime_error("CopyTexture: no such mip level");
    }
    if (sourceElement < 0 || sourceElement >= from.layers || destinationElement < 0 || destinationElement >= to->layers) {
        throw std::runtime_error("CopyTexture: no such face or slice");
    }
    int width = mipSize(from.width, sourceMip), height = mipSize(from.height, sourceMip);
    if (width != mipSize(to->width, destinationMip) || height != mipSize(to->height, destinationMip)) {
        throw std::runtime_error("CopyTexture needs the same size: '" + source.Name() + "' to '" + destination.Name() + "'");
    }
    // The raw copy needs texels of equal width, and RGB and RGBA differ. Whether a format is sRGB
    // does not matter, since the bits are copied as they are.
    bool fromRgb = from.internalFormat == GL_RGB8 || from.internalFormat == GL_SRGB8;
    bool toRgb = to->internalFormat == GL_RGB8 || to->internalFormat == GL_SRGB8;
    if (fromRgb != toRgb) {
        throw std::runtime_error("CopyTexture needs the same format: '" + source.Name() + "' to '" + destination.Name() + "'");
    }
    // For cubes and arrays the face or slice is passed as the z offset; a 2D texture has only z 0.
    glCopyImageSubData(from.name, from.target, sourceMip, 0, 0, from.target == GL_TEXTURE_2D ? 0 : sourceElement,
                       to->name, to->target, destinationMip, 0, 0, to->target == GL_TEXTURE_2D ? 0 : destinationElement,
                       width, height, 1);
    // The CPU pixels of a readable destination are read back when asked for. Its GPU copy was
    // current before the copy (uploaded by Ensure, or made for copies), so it is the content now.
    if (destinationMip == 0) destination.MarkGpuCopyNewer();
}

// Draws source into destination's format. Returns false, with nothing changed, when the pair does
// not suit this path: a destination that is not a Texture2D, a source that is not 2D or is a
// render texture, or different sizes.
bool GlTextureOps::ConvertTexture(Texture& source, Texture& destination) {
    auto* to = dynamic_cast<Texture2D*>(&destination);
    if (!to || source.Dimension() != TextureDimension::Tex2D || dynamic_cast<RenderTexture*>(&source)) return false;
    if (source.Width() != destination.Width() || source.Height() != destination.Height()) return false;
    GlResources& uploader = resources_;
    GlTexture& from = uploader.Ensure(source);
    GlTexture* gl = Live<GlTexture>(to->Device());
    if (!gl) {
        bool decoded = LinearSpace() && !to->IsLinear();
        // Storage is allocated without uploading the CPU pixels, because the draw below covers
        // every texel.
        gl = &uploader.Fresh(to->Device());
        gl->target = GL_TEXTURE_2D;
        gl->internalFormat = GlResources::InternalFormat(to->Format() == TextureFormat::RGB24, decoded);
        gl->decoded = decoded;
        gl->width = to->Width();
        gl->height = to->Height();
        gl->levels = 1;
        glBindTexture(GL_TEXTURE_2D, gl->name);
        glTexStorage2D(GL_TEXTURE_2D, 1, gl->internalFormat, gl->width, gl->height);
        GlResources::SetSampling(GL_TEXTURE_2D, *to, 1);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, scratchFramebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gl->name, 0);
    if (!gles_) glDisable(GL_FRAMEBUFFER_SRGB);
    glViewport(0, 0, gl->width, gl->height);
    glDisable(GL_DEPTH_TEST);
    // Earlier draws may have left these tests on, and blending would mix the result with the old
    // content.
    glDisable(GL_BLEND);
    const GlProgram& blit = blit_;
    glUseProgram(blit.Handle());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, from.name);
    glUniform1i(blit.UniformLocation("uSource"), 0);
    glUniform1i(blit.UniformLocation("uSource_Decoded"), from.decoded);
    // An ES sRGB target encodes whatever the shader writes, and the shader has to allow for that.
    // On desktop the encoding was switched off above, so the flag is 0 there.
    glUniform1i(blit.UniformLocation("uDestinationEncodes"), gles_ && gl->decoded);
    glBindVertexArray(resources_.EmptyVertexArray());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Recording the current version keeps the CPU pixels from counting as a newer, not yet
    // uploaded change.
    to->Device().uploadedVersion = to->Version();  // the GPU copy is the content now
    to->MarkGpuCopyNewer();
    return true;
}

}  // namespace engine
