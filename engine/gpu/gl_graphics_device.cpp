#include "engine/gpu/gl_graphics_device.hpp"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <stdexcept>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/scene.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/transform.hpp"
#include "engine/render/camera.hpp"
#include "engine/gpu/gl_program.hpp"
#include "engine/gpu/gl_render_target.hpp"
#include "engine/gpu/gl_shader_sources.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/compute_shader.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/quality_settings.hpp"
#include "engine/render/reflection_probe.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_texture.hpp"
#include "engine/render/texture_2d.hpp"

namespace engine {
namespace {
namespace src = gl_shader_sources;

bool LinearSpace() { return QualitySettings::ActiveColorSpace() == ColorSpace::Linear; }

// GL objects of one engine resource. They are deleted only while the device that made them is
// alive; a resource outliving its device just forgets the names (the context went with it).
struct GlTexture : DeviceResource {
    std::shared_ptr<bool> alive;
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    GLenum internalFormat = GL_RGBA8;
    bool decoded = false;  // GL decodes sRGB on sampling
    int width = 0, height = 0, layers = 1, levels = 1;
    ~GlTexture() override {
        if (name && alive && *alive) glDeleteTextures(1, &name);
    }
};

struct GlMesh : DeviceResource {
    std::shared_ptr<bool> alive;
    GLuint vertexArray = 0;
    std::array<GLuint, 5> buffers{};  // positions, normals, uv, tangents, indices
    GLsizei indexCount = 0;
    GLsizei vertexCount = 0;
    GLenum indexType = GL_UNSIGNED_INT;
    ~GlMesh() override {
        if (!(alive && *alive)) return;
        if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
        glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
    }
};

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

// The device's object in `data`, dropping one left by a device that is gone.
template <class T>
T* Live(DeviceData& data) {
    T* object = data.As<T>();
    if (object && !(object->alive && *object->alive)) {
        data.Reset();
        return nullptr;
    }
    if (!object && data.resource) data.Reset();
    return object;
}

bool IsImageType(GLenum type) {
    switch (type) {
        case GL_IMAGE_2D: case GL_IMAGE_2D_ARRAY: case GL_IMAGE_CUBE: case GL_IMAGE_3D: return true;
        default: return false;
    }
}

int Levels(int width, int height) {
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size /= 2) ++levels;
    return levels;
}

void SetSampling(GLenum target, const Texture& texture, int levels) {
    bool mips = levels > 1;
    GLint min = GL_LINEAR, mag = GL_LINEAR;
    switch (texture.GetFilterMode()) {
        case FilterMode::Point: min = mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST; mag = GL_NEAREST; break;
        case FilterMode::Bilinear: min = mips ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR; break;
        case FilterMode::Trilinear: min = mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR; break;
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    auto wrap = [](TextureWrapMode mode) { return mode == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE; };
    if (target == GL_TEXTURE_CUBE_MAP) {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    } else {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap(texture.WrapModeU()));
        glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap(texture.WrapModeV()));
    }
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
}

GLenum InternalFormat(TextureFormat format, bool decoded) {
    if (format == TextureFormat::RGB24) return decoded ? GL_SRGB8 : GL_RGB8;
    return decoded ? GL_SRGB8_ALPHA8 : GL_RGBA8;
}

// The camera-space basis of cube face f: columns x (texel column), y (texel row), z (face axis),
// so that framebuffer row r of a face render is the face's row r (row 0 its top).
glm::mat3 FaceBasis(int face) {
    static const glm::vec3 axes[6][3] = {
        {{0, 0, -1}, {0, -1, 0}, {1, 0, 0}},  {{0, 0, 1}, {0, -1, 0}, {-1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, 1, 0}},    {{1, 0, 0}, {0, 0, -1}, {0, -1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, 1}},   {{-1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
    };
    return glm::mat3(axes[face][0], axes[face][1], axes[face][2]);
}

glm::vec3 CubeDirection(int x, int y, int size, int face) {
    float a = size > 1 ? float(x) / float(size - 1) * 2.0f - 1.0f : 0.0f;
    float b = size > 1 ? float(y) / float(size - 1) * 2.0f - 1.0f : 0.0f;
    glm::mat3 basis = FaceBasis(face);
    return basis[2] + basis[0] * a + basis[1] * b;
}

void WarnOnce(const std::string& text) {
    static std::set<std::string> said;
    if (said.insert(text).second) Log::Warning(text);
}
}  // namespace

struct GlGraphicsDevice::Programs {
    GlProgram skyCubemap, skyPanoramic, depthMesh, depthMeshCapture, lit, blit;
    const GlProgram* ForShader(std::string_view name) const {
        if (name == builtin_shaders::kSkyboxCubemap) return &skyCubemap;
        if (name == builtin_shaders::kSkyboxPanoramic) return &skyPanoramic;
        if (name == builtin_shaders::kDepthMesh) return &depthMesh;
        if (name == builtin_shaders::kLit) return &lit;
        return nullptr;
    }
};

struct GlGraphicsDevice::Resources {
    GLuint white2D = 0;
    GLuint greyCube = 0;
    GLuint blackCube = 0;
};

struct GlGraphicsDevice::DrawContext {
    glm::mat4 view{1.0f};
    glm::mat4 projection{1.0f};
    glm::vec3 eye{0.0f};
    bool forProbe = false;
};

namespace {
struct Uploader {
    std::shared_ptr<bool> alive;
    bool linear;

    GlTexture& Fresh(DeviceData& data) {
        auto texture = std::make_unique<GlTexture>();
        texture->alive = alive;
        glGenTextures(1, &texture->name);
        auto* raw = texture.get();
        data.resource = std::move(texture);
        return *raw;
    }

    GlTexture& Ensure(Texture& texture) {
        auto& data = texture.Device();
        GlTexture* gl = Live<GlTexture>(data);
        if (auto* render = dynamic_cast<RenderTexture*>(&texture)) {
            if (!gl) {
                if (!render->IsCreated() && !render->Create()) {
                    throw std::runtime_error("render texture '" + texture.Name() + "' has no storage");
                }
                gl = Live<GlTexture>(data);
                if (!gl) throw std::runtime_error("render texture '" + texture.Name() + "' was created by another device");
            }
            return *gl;
        }
        if (gl && data.uploadedVersion == texture.Version()) return *gl;
        if (auto* plain = dynamic_cast<Texture2D*>(&texture)) return Upload2D(*plain, gl);
        if (auto* cube = dynamic_cast<Cubemap*>(&texture)) return UploadCube(*cube, gl);
        throw std::runtime_error("the OpenGL device cannot upload texture '" + texture.Name() + "'");
    }

    GlTexture& Upload2D(Texture2D& texture, GlTexture* gl) {
        if (!texture.IsReadable()) {
            if (gl) return *gl;  // its pixels went to the GPU when it stopped being readable
            throw std::runtime_error("texture '" + texture.Name() + "' has neither CPU pixels nor a GPU copy");
        }
        bool decoded = linear && !texture.IsLinear();
        if (!gl) {
            gl = &Fresh(texture.Device());
            gl->target = GL_TEXTURE_2D;
            gl->internalFormat = InternalFormat(texture.Format(), decoded);
            gl->decoded = decoded;
            gl->width = texture.Width();
            gl->height = texture.Height();
            gl->levels = texture.MipChain() ? Levels(texture.Width(), texture.Height()) : 1;
            glBindTexture(GL_TEXTURE_2D, gl->name);
            glTexStorage2D(GL_TEXTURE_2D, gl->levels, gl->internalFormat, gl->width, gl->height);
        }
        glBindTexture(GL_TEXTURE_2D, gl->name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GLenum format = texture.Format() == TextureFormat::RGB24 ? GL_RGB : GL_RGBA;
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, gl->width, gl->height, format, GL_UNSIGNED_BYTE,
                        texture.RawData().data());
        if (gl->levels > 1) glGenerateMipmap(GL_TEXTURE_2D);
        SetSampling(GL_TEXTURE_2D, texture, gl->levels);
        texture.Device().uploadedVersion = texture.Version();
        return *gl;
    }

    GlTexture& AllocateCube(Cubemap& cube) {
        bool decoded = linear && !cube.IsLinear();
        GlTexture& gl = Fresh(cube.Device());
        gl.target = GL_TEXTURE_CUBE_MAP;
        gl.internalFormat = InternalFormat(cube.Format(), decoded);
        gl.decoded = decoded;
        gl.width = gl.height = cube.Size();
        gl.layers = 6;
        gl.levels = cube.MipChain() ? Levels(cube.Size(), cube.Size()) : 1;
        glBindTexture(GL_TEXTURE_CUBE_MAP, gl.name);
        glTexStorage2D(GL_TEXTURE_CUBE_MAP, gl.levels, gl.internalFormat, gl.width, gl.height);
        SetSampling(GL_TEXTURE_CUBE_MAP, cube, gl.levels);
        return gl;
    }

    GlTexture& UploadCube(Cubemap& cube, GlTexture* gl) {
        if (!cube.IsReadable()) {
            if (gl) return *gl;
            throw std::runtime_error("cube map '" + cube.Name() + "' has neither CPU pixels nor a GPU copy");
        }
        if (!gl) gl = &AllocateCube(cube);
        glBindTexture(GL_TEXTURE_CUBE_MAP, gl->name);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GLenum format = cube.Format() == TextureFormat::RGB24 ? GL_RGB : GL_RGBA;
        for (int face = 0; face < 6; ++face) {
            glTexSubImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, 0, 0, gl->width, gl->height, format,
                            GL_UNSIGNED_BYTE, cube.FacePixels(face).data());
        }
        if (gl->levels > 1) glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
        cube.Device().uploadedVersion = cube.Version();
        return *gl;
    }
};
}  // namespace

// ---------------------------------------------------------------------------------------------

GlGraphicsDevice::GlGraphicsDevice()
    : alive_(std::make_shared<bool>(true)), programs_(std::make_unique<Programs>()),
      resources_(std::make_unique<Resources>()) {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    if (!version) throw std::runtime_error("GlGraphicsDevice: no current OpenGL context");
    gles_ = !epoxy_is_desktop_gl();
    int glVersion = epoxy_gl_version();
    compute_ = gles_ ? glVersion >= 31 : glVersion >= 43;
    if (glVersion < (gles_ ? 30 : 33)) {
        throw std::runtime_error(std::string("GlGraphicsDevice needs OpenGL 3.3 or OpenGL ES 3.0, got ") + version);
    }
    name_ = std::string("OpenGL ") + version + " (" + (renderer ? renderer : "?") + ")";

    auto stages = [this](std::string_view vertex, std::string_view fragment) {
        std::string preamble = src::Preamble(gles_);
        return std::vector<GlProgram::Stage>{{GL_VERTEX_SHADER, preamble + std::string(vertex)},
                                             {GL_FRAGMENT_SHADER, preamble + std::string(fragment)}};
    };
    programs_->skyCubemap = GlProgram("Vellacor/SkyboxCubemap", stages(src::kSkyVertex, src::kSkyCubemapFragment));
    programs_->skyPanoramic = GlProgram("Skybox/Panoramic", stages(src::kSkyVertex, src::kSkyPanoramicFragment));
    programs_->depthMesh = GlProgram("Vellacor/DepthMesh", stages(src::kDepthMeshVertex, src::kDepthMeshFragment));
    programs_->depthMeshCapture = GlProgram("Vellacor/DepthMesh (capture)",
                                            stages(src::kDepthMeshVertex, src::kDepthMeshFragment), {"vDisplaced"});
    programs_->lit = GlProgram("Vellacor/Lit", stages(src::kLitVertex, src::kLitFragment));
    programs_->blit = GlProgram("blit", stages(src::kBlitVertex, src::kBlitFragment));

    glGenVertexArrays(1, &emptyVertexArray_);
    glGenFramebuffers(1, &scratchFramebuffer_);
    glGenFramebuffers(1, &probeFramebuffer_);
    glGenFramebuffers(1, &emptyFramebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, emptyFramebuffer_);
    glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_WIDTH, 1);
    glFramebufferParameteri(GL_FRAMEBUFFER, GL_FRAMEBUFFER_DEFAULT_HEIGHT, 1);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGenRenderbuffers(1, &probeDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, probeDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, kProbeSize, kProbeSize);

    auto solid = [](GLenum target, int faces, std::array<std::uint8_t, 4> rgba) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(target, name);
        glTexStorage2D(target, 1, GL_RGBA8, 1, 1);
        for (int face = 0; face < faces; ++face) {
            GLenum image = target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
            glTexSubImage2D(image, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        }
        glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        return name;
    };
    resources_->white2D = solid(GL_TEXTURE_2D, 1, {255, 255, 255, 255});
    resources_->greyCube = solid(GL_TEXTURE_CUBE_MAP, 6, {128, 128, 128, 255});
    resources_->blackCube = solid(GL_TEXTURE_CUBE_MAP, 6, {0, 0, 0, 255});
    if (!gles_) glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

GlGraphicsDevice::~GlGraphicsDevice() {
    *alive_ = false;
    for (auto& [id, texture] : probeTextures_) glDeleteTextures(1, &texture);
    GLuint textures[] = {resources_->white2D, resources_->greyCube, resources_->blackCube};
    glDeleteTextures(3, textures);
    glDeleteVertexArrays(1, &emptyVertexArray_);
    glDeleteFramebuffers(1, &scratchFramebuffer_);
    glDeleteFramebuffers(1, &probeFramebuffer_);
    glDeleteFramebuffers(1, &emptyFramebuffer_);
    glDeleteRenderbuffers(1, &probeDepth_);
    // Textures and meshes that outlive the device keep names of a dead context: they are never
    // deleted; the context's destruction frees them.
}

std::shared_ptr<GlGraphicsDevice> GlGraphicsDevice::Install() {
    auto device = std::make_shared<GlGraphicsDevice>();
    GraphicsDevice::SetCurrent(device);
    std::weak_ptr<GlGraphicsDevice> weak = device;
    DynamicGI::SetEnvironmentUpdateHandler([weak] {
        if (auto current = weak.lock()) current->UpdateEnvironment();
    });
    return device;
}

void GlGraphicsDevice::Uninstall() {
    DynamicGI::SetEnvironmentUpdateHandler(nullptr);
    GraphicsDevice::SetCurrent(nullptr);
}

// --- resources --------------------------------------------------------------------------------

unsigned GlGraphicsDevice::TextureName(Texture& texture) {
    return Uploader{alive_, LinearSpace()}.Ensure(texture).name;
}

void GlGraphicsDevice::UploadTexture(Texture& texture) {
    if (dynamic_cast<RenderTexture*>(&texture)) return;
    Uploader{alive_, LinearSpace()}.Ensure(texture);
}

bool GlGraphicsDevice::CreateRenderTexture(RenderTexture& texture) {
    auto gl = std::make_unique<GlTexture>();
    gl->alive = alive_;
    bool decoded = LinearSpace() && !texture.IsLinear() && !texture.EnableRandomWrite();
    gl->internalFormat = InternalFormat(texture.Format(), decoded);
    if (texture.EnableRandomWrite() && texture.Format() != TextureFormat::RGBA32) {
        Log::Warning("render texture '" + texture.Name() + "': random write needs RGBA32");
        return false;
    }
    gl->decoded = decoded;
    gl->width = texture.Width();
    gl->height = texture.Height();
    gl->levels = texture.UseMipMap() ? Levels(gl->width, gl->height) : 1;
    switch (texture.RenderDimension()) {
        case TextureDimension::Tex2D: gl->target = GL_TEXTURE_2D; break;
        case TextureDimension::Cube: gl->target = GL_TEXTURE_CUBE_MAP; gl->layers = 6; break;
        case TextureDimension::Tex2DArray:
            gl->target = GL_TEXTURE_2D_ARRAY;
            gl->layers = texture.VolumeDepth();
            break;
    }
    if (gl->target == GL_TEXTURE_CUBE_MAP && gl->width != gl->height) return false;
    glGenTextures(1, &gl->name);
    glBindTexture(gl->target, gl->name);
    if (gl->target == GL_TEXTURE_2D_ARRAY) {
        glTexStorage3D(gl->target, gl->levels, gl->internalFormat, gl->width, gl->height, gl->layers);
    } else {
        glTexStorage2D(gl->target, gl->levels, gl->internalFormat, gl->width, gl->height);
    }
    SetSampling(gl->target, texture, gl->levels);
    texture.Device().resource = std::move(gl);
    return glGetError() == GL_NO_ERROR;
}

void GlGraphicsDevice::ReleaseRenderTexture(RenderTexture& texture) { texture.Device().Reset(); }

void GlGraphicsDevice::Dispatch(ComputeShader& shader, int kernel, int groupsX, int groupsY, int groupsZ) {
    if (!compute_) throw std::runtime_error("this OpenGL context has no compute shaders");
    auto& data = shader.Device();
    GlKernelPrograms* kernels = Live<GlKernelPrograms>(data);
    if (!kernels) {
        auto made = std::make_unique<GlKernelPrograms>();
        made->alive = alive_;
        made->programs.resize(shader.Kernels().size());
        kernels = made.get();
        data.resource = std::move(made);
    }
    auto& program = kernels->programs.at(std::size_t(kernel));
    if (!program) {
        const std::string& kernelName = shader.Kernels()[std::size_t(kernel)];
        std::string text = src::Preamble(gles_) + "#define " + kernelName + " main\n" + shader.Source();
        program = std::make_unique<GlProgram>(shader.Name() + "/" + kernelName,
                                              std::vector<GlProgram::Stage>{{GL_COMPUTE_SHADER, text}});
    }
    glUseProgram(program->Handle());
    Uploader uploader{alive_, LinearSpace()};
    int samplerUnit = 0;
    for (const auto& [name, texture] : shader.TextureBindings(kernel)) {
        const auto* uniform = program->Find(name);
        if (!uniform) continue;
        if (!texture) {
            throw std::invalid_argument("compute shader '" + shader.Name() + "': texture '" + name + "' is not set");
        }
        GlTexture& gl = uploader.Ensure(*texture);
        if (IsImageType(uniform->type)) {
            if (gl.decoded || (gl.internalFormat != GL_RGBA8)) {
                throw std::invalid_argument("compute shader '" + shader.Name() + "': '" + name +
                                            "' must be an RGBA32 texture without sRGB decoding");
            }
            GLint unit = 0;
            glGetUniformiv(program->Handle(), uniform->location, &unit);
            glBindImageTexture(GLuint(unit), gl.name, 0, gl.target != GL_TEXTURE_2D ? GL_TRUE : GL_FALSE, 0,
                               GL_READ_WRITE, GL_RGBA8);
        } else {
            glActiveTexture(GLenum(GL_TEXTURE0 + samplerUnit));
            glBindTexture(gl.target, gl.name);
            glUniform1i(uniform->location, samplerUnit++);
            if (GLint decoded = program->Location(name + "_Decoded"); decoded >= 0) glUniform1i(decoded, gl.decoded);
        }
    }
    for (const auto& [name, value] : shader.Ints()) {
        if (GLint location = program->Location(name); location >= 0) glUniform1i(location, value);
    }
    if (GLint location = program->Location("uLinear"); location >= 0) glUniform1i(location, LinearSpace());
    glDispatchCompute(GLuint(groupsX), GLuint(groupsY), GLuint(groupsZ));
    glMemoryBarrier(GL_ALL_BARRIER_BITS);
}

std::vector<std::uint8_t> GlGraphicsDevice::ReadTexture(Texture& texture, int element) {
    GlTexture& gl = Uploader{alive_, LinearSpace()}.Ensure(texture);
    if (element < 0 || element >= gl.layers) {
        throw std::out_of_range("texture '" + texture.Name() + "' has no element " + std::to_string(element));
    }
    glBindFramebuffer(GL_FRAMEBUFFER, scratchFramebuffer_);
    if (gl.target == GL_TEXTURE_2D_ARRAY) {
        glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, gl.name, 0, element);
    } else {
        GLenum image = gl.target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + element) : gl.target;
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, image, gl.name, 0);
    }
    if (!gles_) glDisable(GL_FRAMEBUFFER_SRGB);
    std::vector<std::uint8_t> pixels(std::size_t(gl.width) * std::size_t(gl.height) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, gl.width, gl.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return pixels;
}

namespace {
// Writes RGBA pixels read from the GPU into a CPU texture element of either format.
void StorePixels(std::span<std::uint8_t> destination, const std::vector<std::uint8_t>& rgba, int bytesPerPixel) {
    if (bytesPerPixel == 4) {
        std::memcpy(destination.data(), rgba.data(), std::min(destination.size(), rgba.size()));
        return;
    }
    std::size_t count = std::min(destination.size() / 3, rgba.size() / 4);
    for (std::size_t i = 0; i < count; ++i) std::memcpy(&destination[i * 3], &rgba[i * 4], 3);
}

// The CPU pixels of element `element` of a readable 2D texture or cube map (empty otherwise).
std::span<std::uint8_t> CpuPixels(Texture& texture, int element, int& bytesPerPixel) {
    if (auto* plain = dynamic_cast<Texture2D*>(&texture); plain && plain->IsReadable()) {
        bytesPerPixel = BytesPerPixel(plain->Format());
        return plain->RawData();
    }
    if (auto* cube = dynamic_cast<Cubemap*>(&texture); cube && cube->IsReadable()) {
        bytesPerPixel = BytesPerPixel(cube->Format());
        return cube->FacePixels(element);
    }
    return {};
}
}  // namespace

void GlGraphicsDevice::CopyTexture(Texture& source, int sourceElement, int sourceMip, Texture& destination,
                                   int destinationElement, int destinationMip) {
    Uploader uploader{alive_, LinearSpace()};
    GlTexture& from = uploader.Ensure(source);
    GlTexture* to = nullptr;
    auto* cube = dynamic_cast<Cubemap*>(&destination);
    if (cube && cube->Device().uploadedVersion == 0 && !Live<GlTexture>(cube->Device())) {
        // A cube map made to receive copies: its storage is allocated, not uploaded.
        to = &uploader.AllocateCube(*cube);
        cube->Device().uploadedVersion = cube->Version();
    } else {
        to = &uploader.Ensure(destination);
    }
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
    bool fromRgb = from.internalFormat == GL_RGB8 || from.internalFormat == GL_SRGB8;
    bool toRgb = to->internalFormat == GL_RGB8 || to->internalFormat == GL_SRGB8;
    if (fromRgb != toRgb) {
        throw std::runtime_error("CopyTexture needs the same format: '" + source.Name() + "' to '" + destination.Name() + "'");
    }
    glCopyImageSubData(from.name, from.target, sourceMip, 0, 0, from.target == GL_TEXTURE_2D ? 0 : sourceElement,
                       to->name, to->target, destinationMip, 0, 0, to->target == GL_TEXTURE_2D ? 0 : destinationElement,
                       width, height, 1);
    // Keep the CPU copy of a readable destination the same as the GPU one.
    int bytesPerPixel = 4;
    if (destinationMip == 0) {
        auto cpu = CpuPixels(destination, destinationElement, bytesPerPixel);
        if (!cpu.empty()) StorePixels(cpu, ReadTexture(destination, destinationElement), bytesPerPixel);
    }
}

bool GlGraphicsDevice::ConvertTexture(Texture& source, Texture& destination) {
    auto* to = dynamic_cast<Texture2D*>(&destination);
    if (!to || source.Dimension() != TextureDimension::Tex2D || dynamic_cast<RenderTexture*>(&source)) return false;
    if (source.Width() != destination.Width() || source.Height() != destination.Height()) return false;
    Uploader uploader{alive_, LinearSpace()};
    GlTexture& from = uploader.Ensure(source);
    GlTexture* gl = Live<GlTexture>(to->Device());
    if (!gl) {
        bool decoded = LinearSpace() && !to->IsLinear();
        gl = &uploader.Fresh(to->Device());
        gl->target = GL_TEXTURE_2D;
        gl->internalFormat = InternalFormat(to->Format(), decoded);
        gl->decoded = decoded;
        gl->width = to->Width();
        gl->height = to->Height();
        gl->levels = 1;
        glBindTexture(GL_TEXTURE_2D, gl->name);
        glTexStorage2D(GL_TEXTURE_2D, 1, gl->internalFormat, gl->width, gl->height);
        SetSampling(GL_TEXTURE_2D, *to, 1);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, scratchFramebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, gl->name, 0);
    if (!gles_) glDisable(GL_FRAMEBUFFER_SRGB);
    glViewport(0, 0, gl->width, gl->height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    const GlProgram& blit = programs_->blit;
    glUseProgram(blit.Handle());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, from.name);
    glUniform1i(blit.Location("uSource"), 0);
    glUniform1i(blit.Location("uSource_Decoded"), from.decoded);
    glUniform1i(blit.Location("uDestinationEncodes"), gles_ && gl->decoded);
    glBindVertexArray(emptyVertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    to->Device().uploadedVersion = to->Version();  // the GPU copy is the content now
    if (to->IsReadable()) StorePixels(to->RawData(), ReadTexture(*to, 0), BytesPerPixel(to->Format()));
    return true;
}

// --- meshes -----------------------------------------------------------------------------------

namespace {
GlMesh& EnsureMesh(Mesh& mesh, const std::shared_ptr<bool>& alive) {
    auto& data = mesh.Device();
    GlMesh* gl = Live<GlMesh>(data);
    if (gl && data.uploadedVersion == mesh.Version()) return *gl;
    if (!gl) {
        auto made = std::make_unique<GlMesh>();
        made->alive = alive;
        glGenVertexArrays(1, &made->vertexArray);
        glGenBuffers(GLsizei(made->buffers.size()), made->buffers.data());
        gl = made.get();
        data.resource = std::move(made);
    }
    glBindVertexArray(gl->vertexArray);
    auto attribute = [&](GLuint location, GLuint buffer, const void* values, std::size_t count, int components) {
        if (count == 0) {
            glDisableVertexAttribArray(location);
            return;
        }
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * std::size_t(components) * sizeof(float)), values, GL_STATIC_DRAW);
        glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(location);
    };
    auto vertices = mesh.Vertices();
    attribute(0, gl->buffers[0], vertices.data(), vertices.size(), 3);
    auto normals = mesh.Normals();
    attribute(1, gl->buffers[1], normals.data(), normals.size(), 3);
    auto uvs = mesh.UV(0);
    attribute(2, gl->buffers[2], uvs.data(), uvs.size(), 2);
    auto tangents = mesh.Tangents();
    attribute(3, gl->buffers[3], tangents.data(), tangents.size(), 4);
    auto indices = mesh.Triangles(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->buffers[4]);
    if (mesh.GetIndexFormat() == IndexFormat::UInt16) {
        std::vector<std::uint16_t> narrow(indices.begin(), indices.end());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(narrow.size() * 2), narrow.data(), GL_STATIC_DRAW);
        gl->indexType = GL_UNSIGNED_SHORT;
    } else {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
        gl->indexType = GL_UNSIGNED_INT;
    }
    gl->indexCount = GLsizei(indices.size());
    gl->vertexCount = GLsizei(vertices.size());
    glBindVertexArray(0);
    data.uploadedVersion = mesh.Version();
    return *gl;
}
}  // namespace

// --- drawing ----------------------------------------------------------------------------------

void GlGraphicsDevice::BindMaterial(const GlProgram& program, const Material& material,
                                    const MaterialPropertyBlock* block, int& unit) {
    Uploader uploader{alive_, LinearSpace()};
    auto intUniform = [&](const std::string& name, int value) {
        if (GLint location = program.Location(name); location >= 0) glUniform1i(location, value);
    };
    for (const auto& property : material.GetShader()->Properties()) {
        const auto* uniform = program.Find(property.name);
        if (!uniform) continue;
        bool overridden = block && block->HasProperty(property.name);
        GLint location = uniform->location;
        switch (property.type) {
            case ShaderPropertyType::Float:
                glUniform1f(location, overridden ? block->GetFloat(property.name) : material.GetFloat(property.name));
                break;
            case ShaderPropertyType::Int:
                glUniform1i(location, overridden ? block->GetInt(property.name) : material.GetInt(property.name));
                break;
            case ShaderPropertyType::Color: {
                Color c = overridden ? block->GetColor(property.name) : material.GetColor(property.name);
                glUniform4f(location, c.r, c.g, c.b, c.a);
                break;
            }
            case ShaderPropertyType::Vector: {
                glm::vec4 v = overridden ? block->GetVector(property.name) : material.GetVector(property.name);
                glUniform4f(location, v.x, v.y, v.z, v.w);
                break;
            }
            case ShaderPropertyType::Texture: {
                Ref<Texture> texture = overridden ? block->GetTexture(property.name) : material.GetTexture(property.name);
                glActiveTexture(GLenum(GL_TEXTURE0 + unit));
                bool cube = property.textureDimension == TextureDimension::Cube;
                if (texture) {
                    GlTexture& gl = uploader.Ensure(*texture);
                    glBindTexture(gl.target, gl.name);
                    intUniform(property.name + "_Decoded", gl.decoded);
                    intUniform(property.name + "_RepeatU", texture->WrapModeU() == TextureWrapMode::Repeat);
                    intUniform(property.name + "_RepeatV", texture->WrapModeV() == TextureWrapMode::Repeat);
                } else {
                    glBindTexture(cube ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D, cube ? resources_->greyCube : resources_->white2D);
                    intUniform(property.name + "_Decoded", 0);
                }
                glUniform1i(location, unit++);
                break;
            }
        }
    }
    intUniform("uLinear", LinearSpace());
}

void GlGraphicsDevice::DrawSky(const DrawContext& context) {
    const Ref<Material>& sky = RenderSettings::Skybox();
    if (!sky) return;
    const GlProgram* program = programs_->ForShader(sky->GetShader()->Name());
    if (!program || program == &programs_->depthMesh || program == &programs_->lit) {
        WarnOnce("the OpenGL device cannot draw sky shader '" + sky->GetShader()->Name() + "'");
        return;
    }
    glm::mat4 rotationOnly = glm::mat4(glm::mat3(context.view));
    glm::mat4 inverse = glm::inverse(context.projection * rotationOnly);
    glUseProgram(program->Handle());
    glUniformMatrix4fv(program->Location("uInverseViewProjection"), 1, GL_FALSE, glm::value_ptr(inverse));
    int unit = 0;
    BindMaterial(*program, *sky, nullptr, unit);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glBindVertexArray(emptyVertexArray_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glDepthMask(GL_TRUE);
}

void GlGraphicsDevice::DrawRenderer(const DrawContext& context, const MeshRenderer& renderer, Mesh& mesh) {
    const Ref<Material>& material = renderer.SharedMaterial();
    const GlProgram* program = programs_->ForShader(material->GetShader()->Name());
    if (!program || program == &programs_->skyCubemap || program == &programs_->skyPanoramic) {
        WarnOnce("the OpenGL device cannot draw meshes with shader '" + material->GetShader()->Name() + "'");
        return;
    }
    GlMesh& gl = EnsureMesh(mesh, alive_);
    glUseProgram(program->Handle());
    glm::mat4 model = renderer.Transform().LocalToWorldMatrix();
    glm::mat4 viewProjection = context.projection * context.view;
    glUniformMatrix4fv(program->Location("uModel"), 1, GL_FALSE, glm::value_ptr(model));
    glUniformMatrix4fv(program->Location("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    int unit = 0;
    BindMaterial(*program, *material, renderer.HasPropertyBlock() ? &renderer.PropertyBlock() : nullptr, unit);
    if (program == &programs_->lit) {
        glm::vec3 sun = glm::normalize(glm::vec3(-0.3f, -1.0f, 0.45f));
        glUniform3fv(program->Location("uSunDirection"), 1, glm::value_ptr(sun));
        glUniform3f(program->Location("uSunColor"), 0.9f, 0.88f, 0.82f);
        glUniform3fv(program->Location("uAmbientSH"), 9, glm::value_ptr(ambient_.coefficients[0]));
        glUniform3fv(program->Location("uCameraPosition"), 1, glm::value_ptr(context.eye));
        GLuint reflection = resources_->blackCube;
        if (!context.forProbe && !probeTextures_.empty()) reflection = probeTextures_.begin()->second;
        glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        glBindTexture(GL_TEXTURE_CUBE_MAP, reflection);
        glUniform1i(program->Location("uReflection"), unit++);
    }
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(gl.vertexArray);
    glDrawElements(GL_TRIANGLES, gl.indexCount, gl.indexType, nullptr);
    glBindVertexArray(0);
}

void GlGraphicsDevice::DrawScene(const DrawContext& context) {
    for (const auto& root : SceneManager::ActiveScene().RootGameObjects()) {
        if (!root) continue;
        for (const auto& renderer : root->GetComponentsInChildren<MeshRenderer>()) {
            if (!renderer || !renderer->Enabled() || !renderer->SharedMaterial()) continue;
            auto filter = renderer->GetComponent<MeshFilter>();
            if (!filter || !filter->SharedMesh()) continue;
            DrawRenderer(context, *renderer, *filter->SharedMesh());
        }
    }
}

void GlGraphicsDevice::TakeProbeRequests() {
    std::vector<Ref<ReflectionProbe>> due;
    for (const auto& root : SceneManager::ActiveScene().RootGameObjects()) {
        if (!root) continue;
        for (const auto& probe : root->GetComponentsInChildren<ReflectionProbe>()) {
            if (!probe || !probe->Enabled()) continue;
            bool every = probe->Mode() == ReflectionProbeMode::Realtime &&
                         probe->RefreshMode() == ReflectionProbeRefreshMode::EveryFrame;
            if (probe->TakeRenderRequest() || every || !probeTextures_.contains(probe->InstanceId())) due.push_back(probe);
        }
    }
    for (const auto& probe : due) RenderProbe(*probe);
}

void GlGraphicsDevice::RenderProbe(ReflectionProbe& probe) {
    GLuint& texture = probeTextures_[probe.InstanceId()];
    if (!texture) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
        glTexStorage2D(GL_TEXTURE_CUBE_MAP, 1, LinearSpace() ? GL_SRGB8_ALPHA8 : GL_RGBA8, kProbeSize, kProbeSize);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    }
    glm::vec3 eye = probe.Transform().Position();
    glBindFramebuffer(GL_FRAMEBUFFER, probeFramebuffer_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, probeDepth_);
    glViewport(0, 0, kProbeSize, kProbeSize);
    if (!gles_) LinearSpace() ? glEnable(GL_FRAMEBUFFER_SRGB) : glDisable(GL_FRAMEBUFFER_SRGB);
    for (int face = 0; face < 6; ++face) {
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face),
                               texture, 0);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        DrawContext context;
        glm::mat3 basis = FaceBasis(face);
        glm::mat4 view = glm::mat4(glm::transpose(basis));
        context.view = view * glm::translate(glm::mat4(1.0f), -eye);
        context.projection = glm::perspectiveLH_NO(glm::radians(90.0f), 1.0f, 0.01f, 1000.0f);
        context.eye = eye;
        context.forProbe = true;
        DrawSky(context);
        DrawScene(context);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

unsigned GlGraphicsDevice::ProbeTexture(const ReflectionProbe& probe) const {
    auto it = probeTextures_.find(probe.InstanceId());
    return it == probeTextures_.end() ? 0 : it->second;
}

void GlGraphicsDevice::Render(const Camera& camera, GlRenderTarget& target) {
    TakeProbeRequests();
    DrawContext context;
    context.view = camera.WorldToCameraMatrix();
    context.projection = camera.ProjectionMatrix(float(target.Width()) / float(target.Height()));
    context.eye = camera.Transform().Position();
    glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer());
    glViewport(0, 0, target.Width(), target.Height());
    if (!gles_) target.IsSrgb() ? glEnable(GL_FRAMEBUFFER_SRGB) : glDisable(GL_FRAMEBUFFER_SRGB);
    const Color& background = camera.BackgroundColor();
    glClearColor(background.r, background.g, background.b, background.a);
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (camera.ClearFlags() == CameraClearFlags::Skybox) DrawSky(context);
    DrawScene(context);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// --- environment ------------------------------------------------------------------------------

void GlGraphicsDevice::UpdateEnvironment() {
    ambient_ = AmbientProbe{};
    const Ref<Material>& sky = RenderSettings::Skybox();
    Ref<Texture> texture = sky ? sky->MainTexture() : nullptr;
    if (!texture) return;
    std::array<glm::dvec3, 9> sums{};
    double weightSum = 0.0;
    auto add = [&](glm::vec3 direction, glm::vec3 radiance, double weight) {
        glm::vec3 n = glm::normalize(direction);
        const double basis[9] = {0.282095, 0.488603 * n.y, 0.488603 * n.z, 0.488603 * n.x,
                                 1.092548 * n.x * n.y, 1.092548 * n.y * n.z, 0.315392 * (3.0 * n.z * n.z - 1.0),
                                 1.092548 * n.x * n.z, 0.546274 * (n.x * n.x - n.y * n.y)};
        for (int i = 0; i < 9; ++i) sums[std::size_t(i)] += glm::dvec3(radiance) * basis[i] * weight;
        weightSum += weight;
    };
    bool linear = LinearSpace();
    auto radianceOf = [&](const std::uint8_t* p) {
        glm::vec3 c(p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f);
        if (linear) c = glm::vec3(GammaToLinearSpace(c.r), GammaToLinearSpace(c.g), GammaToLinearSpace(c.b));
        return c;
    };
    if (auto* cube = dynamic_cast<Cubemap*>(texture.Get())) {
        int size = cube->Size();
        int step = std::max(1, size / 32);
        for (int face = 0; face < 6; ++face) {
            std::vector<std::uint8_t> read;
            int bytes = BytesPerPixel(cube->Format());
            const std::uint8_t* pixels = nullptr;
            if (cube->IsReadable()) {
                pixels = cube->FacePixels(face).data();
            } else {
                read = ReadTexture(*cube, face);
                pixels = read.data();
                bytes = 4;
            }
            for (int y = step / 2; y < size; y += step) {
                for (int x = step / 2; x < size; x += step) {
                    glm::vec3 d = CubeDirection(x, y, size, face);
                    double weight = 1.0 / std::pow(double(glm::dot(d, d)), 1.5);  // texel solid angle
                    add(d, radianceOf(pixels + (std::size_t(y) * std::size_t(size) + std::size_t(x)) * std::size_t(bytes)), weight);
                }
            }
        }
    } else if (auto* panorama = dynamic_cast<Texture2D*>(texture.Get()); panorama && panorama->IsReadable()) {
        int width = panorama->Width(), height = panorama->Height();
        int bytes = BytesPerPixel(panorama->Format());
        const std::uint8_t* pixels = panorama->RawData().data();
        constexpr int kColumns = 128, kRows = 64;
        for (int row = 0; row < kRows; ++row) {
            float v = (float(row) + 0.5f) / float(kRows);
            float latitude = (v - 0.5f) * 3.14159265f;
            for (int column = 0; column < kColumns; ++column) {
                float u = (float(column) + 0.5f) / float(kColumns);
                // Inverse of u = atan2(z, x) / (-2 pi) + 1.5 (modulo 1).
                float azimuth = (1.5f - u) * 2.0f * 3.14159265f;
                glm::vec3 d(std::cos(latitude) * std::cos(azimuth), std::sin(latitude), std::cos(latitude) * std::sin(azimuth));
                int x = std::min(width - 1, int(u * float(width)));
                int y = std::min(height - 1, int(v * float(height)));
                add(d, radianceOf(pixels + (std::size_t(y) * std::size_t(width) + std::size_t(x)) * std::size_t(bytes)),
                    std::cos(latitude));
            }
        }
    } else {
        return;
    }
    // Projection onto the basis, then the cosine lobe (pi, 2 pi / 3, pi / 4 per band) over pi, so
    // that the shader's sum is the diffuse light of a white surface.
    const double band[9] = {1.0, 2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0, 0.25, 0.25, 0.25, 0.25, 0.25};
    for (int i = 0; i < 9; ++i) {
        glm::dvec3 projected = sums[std::size_t(i)] * (4.0 * 3.14159265358979 / weightSum);
        ambient_.coefficients[std::size_t(i)] = glm::vec3(projected * band[i]);
    }
    ambient_.ambientColor = ambient_.coefficients[0] * 0.282095f;
}

std::vector<glm::vec3> GlGraphicsDevice::CaptureDepthMeshVertices(Mesh& mesh, const Material& material,
                                                                  const MaterialPropertyBlock* block) {
    GlMesh& gl = EnsureMesh(mesh, alive_);
    const GlProgram& program = programs_->depthMeshCapture;
    glUseProgram(program.Handle());
    glm::mat4 identity(1.0f);
    glUniformMatrix4fv(program.Location("uModel"), 1, GL_FALSE, glm::value_ptr(identity));
    glUniformMatrix4fv(program.Location("uViewProjection"), 1, GL_FALSE, glm::value_ptr(identity));
    int unit = 0;
    BindMaterial(program, material, block, unit);
    GLuint buffer = 0, feedback = 0;
    glGenBuffers(1, &buffer);
    glGenTransformFeedbacks(1, &feedback);
    std::size_t bytes = std::size_t(gl.vertexCount) * sizeof(glm::vec3);
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, feedback);
    glBindBuffer(GL_TRANSFORM_FEEDBACK_BUFFER, buffer);
    glBufferData(GL_TRANSFORM_FEEDBACK_BUFFER, GLsizeiptr(bytes), nullptr, GL_STATIC_READ);
    glBindBufferBase(GL_TRANSFORM_FEEDBACK_BUFFER, 0, buffer);
    // Headless contexts have no default framebuffer; drawing needs a complete one even when
    // nothing is rasterised.
    glBindFramebuffer(GL_FRAMEBUFFER, emptyFramebuffer_);
    glEnable(GL_RASTERIZER_DISCARD);
    glBindVertexArray(gl.vertexArray);
    glBeginTransformFeedback(GL_POINTS);
    glDrawArrays(GL_POINTS, 0, gl.vertexCount);
    glEndTransformFeedback();
    glBindVertexArray(0);
    glDisable(GL_RASTERIZER_DISCARD);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    std::vector<glm::vec3> positions(std::size_t(gl.vertexCount));
    if (void* mapped = glMapBufferRange(GL_TRANSFORM_FEEDBACK_BUFFER, 0, GLsizeiptr(bytes), GL_MAP_READ_BIT)) {
        std::memcpy(positions.data(), mapped, bytes);
        glUnmapBuffer(GL_TRANSFORM_FEEDBACK_BUFFER);
    }
    glBindTransformFeedback(GL_TRANSFORM_FEEDBACK, 0);
    glDeleteTransformFeedbacks(1, &feedback);
    glDeleteBuffers(1, &buffer);
    return positions;
}

}  // namespace engine
