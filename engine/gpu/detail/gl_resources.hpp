#pragma once
// Internal to engine/gpu: the GL objects of engine resources and their uploads. Textures, cube
// maps, meshes and render textures get their GL objects in their own DeviceData slot, uploaded
// when first used and again whenever their Version() moved on; the GL objects go when the engine
// object is destroyed, or are forgotten when the device went first (the context frees them).
// Also the small fixed resources every pass needs (white and grey stand-in textures, an empty
// vertex array). Needs the device's context current.

#include <epoxy/gl.h>

#include <array>
#include <memory>

#include "engine/render/device_resource.hpp"

namespace engine {

class Cubemap;
class Mesh;
class RenderTexture;
class Texture;
class Texture2D;

struct GlTexture : DeviceResource {
    std::shared_ptr<bool> alive;
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    GLenum internalFormat = GL_RGBA8;
    bool decoded = false;  // GL decodes sRGB on sampling
    int width = 0, height = 0, layers = 1, levels = 1;
    GlTexture();
    ~GlTexture() override;
    // GlTexture objects alive in the process (each holds one GL texture name).
    static std::size_t LiveCount();
};

struct GlMesh : DeviceResource {
    std::shared_ptr<bool> alive;
    GLuint vertexArray = 0;
    std::array<GLuint, 5> buffers{};  // positions, normals, uv, tangents, indices
    GLsizei indexCount = 0;
    GLsizei vertexCount = 0;
    GLenum indexType = GL_UNSIGNED_INT;
    bool hasNormals = false;  // uploaded for the version on the GPU
    ~GlMesh() override;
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

class GlResources {
public:
    GlResources();
    ~GlResources();
    GlResources(const GlResources&) = delete;
    GlResources& operator=(const GlResources&) = delete;

    // Shared with every GL object made here; false once the device is gone.
    const std::shared_ptr<bool>& Alive() const { return alive_; }
    // True when the project renders in linear colour space (sRGB textures are decoded by GL).
    static bool LinearSpace();

    // The texture's GL object, uploading its CPU pixels first when they changed. Render textures
    // are created on first use. Throws std::runtime_error for a texture without content.
    GlTexture& Ensure(Texture& texture);
    // Storage for a cube map that receives GPU copies (nothing uploaded).
    GlTexture& AllocateCube(Cubemap& cube);
    // A new, empty GL texture in `data` (replacing what was there).
    GlTexture& Fresh(DeviceData& data);
    bool CreateRenderTexture(RenderTexture& texture);
    // The mesh's GL object. Normals are uploaded only once a program that reads them draws the
    // mesh (`withNormals`): the depth mesh's program does not, and the Epic sphere's normals are
    // 85 MB.
    GlMesh& Ensure(Mesh& mesh, bool withNormals = true);

    GLuint White2D() const { return white2D_; }
    GLuint GreyCube() const { return greyCube_; }
    GLuint BlackCube() const { return blackCube_; }
    GLuint EmptyVertexArray() const { return emptyVertexArray_; }

    static GLenum InternalFormat(bool rgb, bool decoded);
    static void SetSampling(GLenum target, const Texture& texture, int levels);

private:
    GlTexture& Upload2D(Texture2D& texture, GlTexture* gl);
    GlTexture& UploadCube(Cubemap& cube, GlTexture* gl);

    std::shared_ptr<bool> alive_;
    GLuint white2D_ = 0;
    GLuint greyCube_ = 0;
    GLuint blackCube_ = 0;
    GLuint emptyVertexArray_ = 0;
};

}  // namespace engine
