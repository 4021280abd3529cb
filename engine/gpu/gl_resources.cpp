/*
 * Turns the engine's textures, cube maps, render textures and meshes into GL objects on first use
 * and refreshes them when their version changes. The GL object hangs on the asset's own device
 * data, next to the version last uploaded; Ensure compares the two and returns early when they
 * match. Each GlTexture and GlMesh also shares the alive_ flag, which GlResources clears when it
 * goes, so that assets destroyed later make no GL calls. Uploads leave their texture bound, while
 * mesh uploads end with no vertex array bound.
 */
#include "engine/gpu/detail/gl_resources.hpp"

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/log.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/mesh.hpp"
#include "engine/render/quality_settings.hpp"
#include "engine/render/render_texture.hpp"
#include "engine/render/texture_2d.hpp"

namespace engine {
namespace {
// Length of a full mip chain down to 1 x 1, led by the longer side. For 300 x 200 the sizes 300,
// 150, 75, 37, 18, 9, 4, 2 each add one to the starting 1, which gives 9 levels.
int Levels(int width, int height) {
    int levels = 1;
    for (int size = std::max(width, height); size > 1; size /= 2) ++levels;
    return levels;
}


// Makes a 1 x 1 texture of one colour. The result is a raw GL name outside the GlTexture count,
// and the caller must delete it.
GLuint Solid(GLenum target, int faces, std::array<std::uint8_t, 4> rgba) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(target, name);
    glTexStorage2D(target, 1, GL_RGBA8, 1, 1);
    for (int face = 0; face < faces; ++face) {
        // The six cube face targets are consecutive enum values starting at positive X, so the
        // face number can be added. A 2D texture is its own image target.
        GLenum image = target == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : target;
        glTexSubImage2D(image, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    return name;
}
}  // namespace

namespace {
// Shared by all devices of the process, and atomic so that the count stays right whichever thread
// creates or drops a texture object.
std::atomic<std::size_t> g_liveGlTextures{0};
}  // namespace

GlTexture::GlTexture() { ++g_liveGlTextures; }

// The GL name is deleted only while the owning GlResources lives; a texture never given a name or
// a flag is skipped too. The count drops in each case, so it follows GlTexture objects and not
// names inside the driver.
GlTexture::~GlTexture() {
    if (name && alive && *alive) glDeleteTextures(1, &name);
    --g_liveGlTextures;
}

std::size_t GlTexture::LiveCount() { return g_liveGlTextures.load(); }

// Once the flag is cleared, the names belong to a context that may be gone, so they are left
// alone. Buffer names that are 0 are ignored by GL.
GlMesh::~GlMesh() {
    if (!(alive && *alive)) return;
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    glDeleteBuffers(GLsizei(buffers.size()), buffers.data());
}

// The flag is created before any texture so that each one can share it. The solid textures and the
// empty vertex array belong to this object directly and are deleted in its destructor.
GlResources::GlResources() : alive_(std::make_shared<bool>(true)) {
    white2D_ = Solid(GL_TEXTURE_2D, 1, {255, 255, 255, 255});
    greyCube_ = Solid(GL_TEXTURE_CUBE_MAP, 6, {128, 128, 128, 255});
    blackCube_ = Solid(GL_TEXTURE_CUBE_MAP, 6, {0, 0, 0, 255});
    glGenVertexArrays(1, &emptyVertexArray_);
}

GlResources::~GlResources() {
    *alive_ = false;
    // These names are deleted directly, without looking at the flag, so the context must still be
    // current here.
    GLuint textures[] = {white2D_, greyCube_, blackCube_};
    glDeleteTextures(3, textures);
    glDeleteVertexArrays(1, &emptyVertexArray_);
    // Textures and meshes that outlive the device keep names of a dead context: they are never
    // deleted; the context's destruction frees them.
}

bool GlResources::LinearSpace() { return QualitySettings::ActiveColorSpace() == ColorSpace::Linear; }

// With decoded set, the format is an sRGB one and the GPU converts colours to linear as it
// samples; otherwise shaders get the stored values unchanged. Alpha is not converted in either
// case.
GLenum GlResources::InternalFormat(bool rgb, bool decoded) {
    if (rgb) return decoded ? GL_SRGB8 : GL_RGB8;
    return decoded ? GL_SRGB8_ALPHA8 : GL_RGBA8;
}

// Sets the sampling state of the texture now bound to target, so the caller must bind it first.
// Levels must be the count the storage was allocated with.
void GlResources::SetSampling(GLenum target, const Texture& texture, int levels) {
    bool mips = levels > 1;
    // Bilinear and trilinear keep this linear magnification, as GL has no mip variants for it;
    // they differ only in whether two mip levels are blended.
    GLint min = GL_LINEAR, mag = GL_LINEAR;
    switch (texture.GetFilterMode()) {
        case FilterMode::Point: min = mips ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST; mag = GL_NEAREST; break;
        case FilterMode::Bilinear: min = mips ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR; break;
        case FilterMode::Trilinear: min = mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR; break;
    }
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, min);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, mag);
    // Every mode other than Repeat ends up as clamp to edge.
    auto wrap = [](TextureWrapMode mode) { return mode == TextureWrapMode::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE; };
    // Cube maps ignore the texture's own wrap modes: repeating within a face would bring in texels
    // from its opposite side at the edges.
    if (target == GL_TEXTURE_CUBE_MAP) {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTexParameteri(target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    } else {
        glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap(texture.WrapModeU()));
        glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap(texture.WrapModeV()));
    }
    // The value is an index and not a count: 9 levels give 8.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
}

// Makes a GL name without storage and hands its ownership to the asset's device data. The returned
// reference is good only until that resource is replaced or reset.
GlTexture& GlResources::Fresh(DeviceData& data) {
    auto texture = std::make_unique<GlTexture>();
    texture->alive = alive_;
    glGenTextures(1, &texture->name);
    auto* raw = texture.get();
    data.resource = std::move(texture);
    return *raw;
}

// Returns the texture's up-to-date GL object or throws; it never returns an empty one. Render
// textures take their own path, as there are no CPU pixels to compare or upload: they are created
// if needed, and Create must have left a GlTexture of this device in the device data.
GlTexture& GlResources::Ensure(Texture& texture) {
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
    // Equal versions mean that the GPU already has the pixels, so repeated calls in a frame cost
    // only this check.
    if (gl && data.uploadedVersion == texture.Version()) return *gl;
    if (auto* plain = dynamic_cast<Texture2D*>(&texture)) return Upload2D(*plain, gl);
    if (auto* cube = dynamic_cast<Cubemap*>(&texture)) return UploadCube(*cube, gl);
    throw std::runtime_error("the OpenGL device cannot upload texture '" + texture.Name() + "'");
}

GlTexture& GlResources::Upload2D(Texture2D& texture, GlTexture* gl) {
    if (!texture.IsReadable()) {
        if (gl) return *gl;  // its pixels went to the GPU when it stopped being readable
        throw std::runtime_error("texture '" + texture.Name() + "' has neither CPU pixels nor a GPU copy");
    }
    // This matters only when storage is allocated below. Later uploads keep the first format, so a
    // change of colour space does not reach a texture that already has a GL object.
    bool decoded = LinearSpace() && !texture.IsLinear();
    if (!gl) {
        gl = &Fresh(texture.Device());
        gl->target = GL_TEXTURE_2D;
        gl->internalFormat = InternalFormat(texture.Format() == TextureFormat::RGB24, decoded);
        gl->decoded = decoded;
        gl->width = texture.Width();
        gl->height = texture.Height();
        gl->levels = texture.MipChain() ? Levels(texture.Width(), texture.Height()) : 1;
        glBindTexture(GL_TEXTURE_2D, gl->name);
        // Size, format and level count are fixed from here on; a new version of the texture only
        // replaces the pixels.
        glTexStorage2D(GL_TEXTURE_2D, gl->levels, gl->internalFormat, gl->width, gl->height);
    }
    glBindTexture(GL_TEXTURE_2D, gl->name);
    // RGB rows are tightly packed: 5 pixels take 15 bytes, but the default alignment of 4 would
    // make GL step 16 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = texture.Format() == TextureFormat::RGB24 ? GL_RGB : GL_RGBA;
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, gl->width, gl->height, format, GL_UNSIGNED_BYTE,
                    texture.RawData().data());
    // Only level 0 was sent, so the smaller levels must be rebuilt after each upload or they would
    // show the old picture.
    if (gl->levels > 1) glGenerateMipmap(GL_TEXTURE_2D);
    SetSampling(GL_TEXTURE_2D, texture, gl->levels);
    texture.Device().uploadedVersion = texture.Version();
    return *gl;
}

// Makes the storage and sampling state but sends no pixels and leaves uploadedVersion alone. The
// cube stays bound on return.
GlTexture& GlResources::AllocateCube(Cubemap& cube) {
    bool decoded = LinearSpace() && !cube.IsLinear();
    GlTexture& gl = Fresh(cube.Device());
    gl.target = GL_TEXTURE_CUBE_MAP;
    gl.internalFormat = InternalFormat(cube.Format() == TextureFormat::RGB24, decoded);
    gl.decoded = decoded;
    gl.width = gl.height = cube.Size();
    gl.layers = 6;
    gl.levels = cube.MipChain() ? Levels(cube.Size(), cube.Size()) : 1;
    glBindTexture(GL_TEXTURE_CUBE_MAP, gl.name);
    glTexStorage2D(GL_TEXTURE_CUBE_MAP, gl.levels, gl.internalFormat, gl.width, gl.height);
    SetSampling(GL_TEXTURE_CUBE_MAP, cube, gl.levels);
    return gl;
}

GlTexture& GlResources::UploadCube(Cubemap& cube, GlTexture* gl) {
    if (!cube.IsReadable()) {
        // Without CPU pixels the existing GPU copy is the only one, so it is returned even if the
        // version has moved on.
        if (gl) return *gl;
        throw std::runtime_error("cube map '" + cube.Name() + "' has neither CPU pixels nor a GPU copy");
    }
    if (!gl) gl = &AllocateCube(cube);
    glBindTexture(GL_TEXTURE_CUBE_MAP, gl->name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLenum format = cube.Format() == TextureFormat::RGB24 ? GL_RGB : GL_RGBA;
    // Faces must be numbered in GL's order: +X, -X, +Y, -Y, +Z, -Z.
    for (int face = 0; face < 6; ++face) {
        glTexSubImage2D(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), 0, 0, 0, gl->width, gl->height, format,
                        GL_UNSIGNED_BYTE, cube.FacePixels(face).data());
    }
    if (gl->levels > 1) glGenerateMipmap(GL_TEXTURE_CUBE_MAP);
    cube.Device().uploadedVersion = cube.Version();
    // A sky cube is 100 MB at 2048 faces and is drawn from the GPU: its CPU copy goes now and is
    // read back if the CPU asks for it again (rare: exports, tests), instead of being kept twice.
    cube.MarkGpuCopyNewer();
    return *gl;
}
bool GlResources::CreateRenderTexture(RenderTexture& texture) {
    auto gl = std::make_unique<GlTexture>();
    gl->alive = alive_;
    // Shader image writes do not support sRGB formats, so a random-write texture gets plain
    // storage even in linear colour space.
    bool decoded = LinearSpace() && !texture.IsLinear() && !texture.EnableRandomWrite();
    gl->internalFormat = InternalFormat(texture.Format() == TextureFormat::RGB24, decoded);
    if (texture.EnableRandomWrite() && texture.Format() != TextureFormat::RGBA32) {
        // No GL name has been generated yet, so returning here leaves nothing to delete; the
        // square check for cubes also comes before glGenTextures.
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
    // An array has its layer count as a third dimension. A cube's six faces are implied by its
    // target, so it shares the 2D call.
    if (gl->target == GL_TEXTURE_2D_ARRAY) {
        glTexStorage3D(gl->target, gl->levels, gl->internalFormat, gl->width, gl->height, gl->layers);
    } else {
        glTexStorage2D(gl->target, gl->levels, gl->internalFormat, gl->width, gl->height);
    }
    SetSampling(gl->target, texture, gl->levels);
    texture.Device().resource = std::move(gl);
    return glGetError() == GL_NO_ERROR;
}

// Brings the mesh's buffers up to date. Normals are optional: a mesh first drawn without them gets
// them added on the first call that asks, with no new upload of the rest. Buffer slots are 0
// positions, 1 normals, 2 texture coordinates, 3 unused data and 4 indices.
GlMesh& GlResources::Ensure(Mesh& mesh, bool withNormals) {
    auto& data = mesh.Device();
    GlMesh* gl = Live<GlMesh>(data);
    if (gl && data.uploadedVersion == mesh.Version()) {
        // What is on the GPU is enough if no normals are wanted, if they are already there, or if
        // the mesh has none to add.
        if (!withNormals || gl->hasNormals || mesh.Normals().empty()) return *gl;
        glBindVertexArray(gl->vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, gl->buffers[1]);
        auto normals = mesh.Normals();
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(normals.size() * sizeof(glm::vec3)), normals.data(), GL_STATIC_DRAW);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(1);
        glBindVertexArray(0);
        gl->hasNormals = true;
        return *gl;
    }
    if (!gl) {
        auto made = std::make_unique<GlMesh>();
        made->alive = alive_;
        glGenVertexArrays(1, &made->vertexArray);
        glGenBuffers(GLsizei(made->buffers.size()), made->buffers.data());
        gl = made.get();
        data.resource = std::move(made);
    }
    // The attribute and index buffer settings below are recorded in the bound vertex array, so
    // this bind must come before them.
    glBindVertexArray(gl->vertexArray);
    // An empty list turns the attribute off, so the shader reads a constant instead of an array.
    // Otherwise the values are packed floats: 24 positions of 3 components take 288 bytes.
    auto attribute = [&](GLuint location, GLuint buffer, const void* values, std::size_t count, int components) {
        if (count == 0) {
            glDisableVertexAttribArray(location);
            return;
        }
        // glVertexAttribPointer takes the buffer bound at the time of the call, so this bind
        // cannot be left out or moved below it.
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(count * std::size_t(components) * sizeof(float)), values, GL_STATIC_DRAW);
        glVertexAttribPointer(location, components, GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(location);
    };
    auto vertices = mesh.Vertices();
    attribute(0, gl->buffers[0], vertices.data(), vertices.size(), 3);
    auto normals = mesh.Normals();
    gl->hasNormals = withNormals && !normals.empty();
    if (withNormals) {
        attribute(1, gl->buffers[1], normals.data(), normals.size(), 3);
    } else {
        // A buffer left from an earlier version would be stale: drop it with the attribute.
        glBindBuffer(GL_ARRAY_BUFFER, gl->buffers[1]);
        glBufferData(GL_ARRAY_BUFFER, 0, nullptr, GL_STATIC_DRAW);
        attribute(1, gl->buffers[1], nullptr, 0, 3);
    }
    auto uvs = mesh.UV(0);
    attribute(2, gl->buffers[2], uvs.data(), uvs.size(), 2);
    // No program of this device reads tangents (location 3): uploading them would cost a third of
    // the Epic sphere's GPU memory (113 MB) for nothing.
    attribute(3, gl->buffers[3], nullptr, 0, 4);
    auto indices = mesh.Triangles(0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, gl->buffers[4]);
    if (mesh.GetIndexFormat() == IndexFormat::UInt16) {
        // Each index is cut to 16 bits, so all must be below 65536. For 36 indices this sends 72
        // bytes instead of 144.
        std::vector<std::uint16_t> narrow(indices.begin(), indices.end());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(narrow.size() * 2), narrow.data(), GL_STATIC_DRAW);
        gl->indexType = GL_UNSIGNED_SHORT;
    } else {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * 4), indices.data(), GL_STATIC_DRAW);
        gl->indexType = GL_UNSIGNED_INT;
    }
    gl->indexCount = GLsizei(indices.size());
    gl->vertexCount = GLsizei(vertices.size());
    // Unbinding keeps later index buffer binds elsewhere from changing this mesh's vertex array.
    glBindVertexArray(0);
    // Set only after all buffers are filled, so the early return above never accepts a
    // half-finished upload.
    data.uploadedVersion = mesh.Version();
    return *gl;
}
}  // namespace engine
