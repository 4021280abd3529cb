/*
 * Checks the current GL context, then passes the graphics work on to three parts: resources_ makes
 * the GL objects, ops_ copies, converts and computes, and scene_ draws. Both ops_ and scene_ are
 * built on references to the earlier parts, which fixes the order of creation and teardown.
 * Install publishes a device as the current one and hooks it to ambient updates; Uninstall takes
 * both back. Drawing a camera first handles waiting probe requests.
 */
#include "engine/gpu/gl_graphics_device.hpp"

#include <epoxy/gl.h>

#include <stdexcept>

#include "engine/gpu/gl_framebuffer.hpp"
#include "engine/gpu/detail/gl_resources.hpp"
#include "engine/gpu/detail/gl_scene_renderer.hpp"
#include "engine/gpu/detail/gl_texture_ops.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/render_texture.hpp"

namespace engine {

GlGraphicsDevice::GlGraphicsDevice() {
    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // A null version string is taken as the sign that no context is current; no GL object has been
    // made yet.
    if (!version) throw std::runtime_error("GlGraphicsDevice: no current OpenGL context");
    gles_ = !epoxy_is_desktop_gl();
    int glVersion = epoxy_gl_version();
    // The version is major times ten plus minor. Desktop 4.1 gives 41: enough for the minimum of
    // 33 below but under 43, so the device is made with compute shaders off.
    compute_ = gles_ ? glVersion >= 31 : glVersion >= 43;
    if (glVersion < (gles_ ? 30 : 33)) {
        throw std::runtime_error(std::string("GlGraphicsDevice needs OpenGL 3.3 or OpenGL ES 3.0, got ") + version);
    }
    GLint maxCube = 0;
    glGetIntegerv(GL_MAX_CUBE_MAP_TEXTURE_SIZE, &maxCube);
    maxCubemapSize_ = maxCube > 0 ? int(maxCube) : 2048;  // 2048 is the least GL 4.3 and ES 3.1 allow
    name_ = std::string("OpenGL ") + version + " (" + (renderer ? renderer : "?") + ")";
    resources_ = std::make_unique<GlResources>();
    const GlContextFeatures features{.gles = gles_, .computeShaders = compute_};
    ops_ = std::make_unique<GlTextureOps>(*resources_, features);
    scene_ = std::make_unique<GlSceneRenderer>(*resources_, *ops_, features);
    // ES 3 filters across cube face edges by itself; desktop GL does so only when asked, and
    // without it seams can show at the edges.
    if (!gles_) glEnable(GL_TEXTURE_CUBE_MAP_SEAMLESS);
}

GlGraphicsDevice::~GlGraphicsDevice() {
    // Users go before what they use: scene_ refers to ops_ and resources_, and ops_ refers to
    // resources_.
    scene_.reset();
    ops_.reset();
    resources_.reset();
}

std::shared_ptr<GlGraphicsDevice> GlGraphicsDevice::Install() {
    auto device = std::make_shared<GlGraphicsDevice>();
    GraphicsDevice::SetCurrent(device);
    // The handler holds a weak pointer, so it does not keep the device alive, and it does nothing
    // once the device is gone.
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

// Ensure may upload or create the texture first, so this can change GL bindings and can throw.
unsigned GlGraphicsDevice::TextureName(Texture& texture) { return resources_->Ensure(texture).name; }

void GlGraphicsDevice::UploadTexture(Texture& texture) {
    // Ensure sends no pixels for a render texture; it would only create the storage as a side
    // effect.
    if (dynamic_cast<RenderTexture*>(&texture)) return;
    resources_->Ensure(texture);
}

void GlGraphicsDevice::ReadPixels(Texture& texture, int element, std::span<std::uint8_t> destination,
                                  int bytesPerPixel) {
    ops_->ReadPixels(texture, element, destination, bytesPerPixel);
}

std::size_t GlGraphicsDevice::LiveGlTextureCount() { return GlTexture::LiveCount(); }

bool GlGraphicsDevice::CreateRenderTexture(RenderTexture& texture) { return resources_->CreateRenderTexture(texture); }

// No GL name is deleted here by hand: that is left to the destructor of GlTexture, which first
// checks that the context still counts as alive.
void GlGraphicsDevice::ReleaseRenderTexture(RenderTexture& texture) { texture.Device().Reset(); }

void GlGraphicsDevice::Dispatch(ComputeShader& shader, int kernel, int groupsX, int groupsY, int groupsZ) {
    ops_->Dispatch(shader, kernel, groupsX, groupsY, groupsZ);
}

void GlGraphicsDevice::CopyTexture(Texture& source, int sourceElement, int sourceMip, Texture& destination,
                                   int destinationElement, int destinationMip) {
    ops_->CopyTexture(source, sourceElement, sourceMip, destination, destinationElement, destinationMip);
}

bool GlGraphicsDevice::ConvertTexture(Texture& source, Texture& destination) {
    return ops_->ConvertTexture(source, destination);
}

std::vector<std::uint8_t> GlGraphicsDevice::ReadTexture(Texture& texture, int element) {
    return ops_->ReadTexture(texture, element);
}

void GlGraphicsDevice::Render(const Camera& camera, GlFramebuffer& target) {
    Render(camera, target, camera.PixelRectOn(target.Width(), target.Height()));
}

void GlGraphicsDevice::Render(const Camera& camera, GlFramebuffer& target, PixelRect viewport) {
    scene_->TakeProbeRequests();
    scene_->DrawCamera(camera, target.Name(), viewport, target.IsSrgb());
}

// A bare GL name does not tell how its colour is stored, so the caller must pass srgb; the
// overloads above take it from the target.
void GlGraphicsDevice::Render(const Camera& camera, unsigned framebuffer, PixelRect viewport, bool srgb) {
    scene_->TakeProbeRequests();
    scene_->DrawCamera(camera, framebuffer, viewport, srgb);
}

void GlGraphicsDevice::RenderProbe(ReflectionProbe& probe) { scene_->RenderProbe(probe); }

unsigned GlGraphicsDevice::ProbeTexture(const ReflectionProbe& probe) const { return scene_->ProbeTexture(probe); }

void GlGraphicsDevice::UpdateEnvironment() { scene_->UpdateEnvironment(); }

const AmbientProbe& GlGraphicsDevice::Ambient() const { return scene_->Ambient(); }

std::vector<glm::vec3> GlGraphicsDevice::CaptureDepthMeshVertices(Mesh& mesh, const Material& material,
                                                                  const MaterialPropertyBlock* block) {
    return scene_->CaptureDepthMeshVertices(mesh, material, block);
}

}  // namespace engine
