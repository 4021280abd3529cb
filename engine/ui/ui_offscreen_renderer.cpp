/*
 * Renders Dear ImGui draw lists into a renderbuffer of a surfaceless EGL context and returns the
 * pixels. The constructor builds in order of dependence: display, context, framebuffer, then ImGui
 * and its backend; Impl's destructor releases what was made, even if a later step threw. Render
 * makes the context current, uploads the builder's textures, writes their GL names into the draw
 * commands, draws, reads back and flips the rows.
 */
#include "engine/ui/ui_offscreen_renderer.hpp"

#include <cstring>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include <epoxy/egl.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include "engine/render/texture_2d.hpp"
#include "engine/ui/ui_draw_builder.hpp"
#include "engine/ui/ui_font.hpp"

namespace engine {

struct UiOffscreenRenderer::Impl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLContext context = EGL_NO_CONTEXT;
    GLuint framebuffer = 0;
    GLuint colour = 0;
    ImGuiContext* imgui = nullptr;
    bool backend = false;
    std::unordered_map<const Texture2D*, GLuint> textures;

    // Handles a half-built renderer too: each handle is tested against its empty value before it
    // is released. ImGui's backend goes first because its shutdown deletes GL objects and needs
    // the context.
    ~Impl() {
        if (imgui) {
            ImGui::SetCurrentContext(imgui);
            if (backend) ImGui_ImplOpenGL3_Shutdown();
            ImGui::DestroyContext(imgui);
        }
        if (context != EGL_NO_CONTEXT) {
            for (auto& [texture, name] : textures) glDeleteTextures(1, &name);
            if (colour) glDeleteRenderbuffers(1, &colour);
            if (framebuffer) glDeleteFramebuffers(1, &framebuffer);
            // A context that is still current is not freed until it is released, so it is unbound
            // before being destroyed.
            eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
            eglDestroyContext(display, context);
        }
        // The display stays initialised: EGL displays are per process, and terminating it
        // unloads Mesa's driver while its allocations are still on record (LeakSanitizer then
        // reports them from an unknown module). A later renderer reuses the display.
    }

    // Returns the GL name for a texture, making one on first sight and reusing it later. The
    // pixels of a readable texture are sent again on each call, so changes made since the last
    // render show up.
    GLuint Upload(const Texture2D& texture) {
        auto found = textures.find(&texture);
        GLuint name = 0;
        if (found != textures.end()) {
            name = found->second;
        } else {
            glGenTextures(1, &name);
            textures[&texture] = name;
        }
        glBindTexture(GL_TEXTURE_2D, name);
        // The default minifying filter expects mipmaps. With just level 0 uploaded the texture
        // would count as incomplete, hence the plain linear filter.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        // Rows are tightly packed. An RGB row three pixels wide is 9 bytes, but the default
        // alignment of 4 would make OpenGL step 12 bytes per row and skew the image.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        GLenum format = texture.Format() == TextureFormat::RGB24 ? GL_RGB : GL_RGBA;
        if (texture.IsReadable()) {
            // Rows bottom first, as OpenGL reads them.
            glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), texture.Width(), texture.Height(), 0, format,
                         GL_UNSIGNED_BYTE, texture.RawData().data());
        }
        return name;
    }
};

namespace {
[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("offscreen UI renderer: " + what); }
}  // namespace

UiOffscreenRenderer::UiOffscreenRenderer(int width, int height)
    : impl_(std::make_unique<Impl>()), width_(width), height_(height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("offscreen UI renderer needs a positive size");
    // Asking with EGL_NO_DISPLAY queries the client extensions, which can be read before a display
    // exists.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
        Fail("EGL has no surfaceless platform (EGL_MESA_platform_surfaceless)");
    Impl& d = *impl_;
    d.display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (d.display == EGL_NO_DISPLAY) Fail("no surfaceless EGL display");
    if (!eglInitialize(d.display, nullptr, nullptr)) {
        d.display = EGL_NO_DISPLAY;
        Fail("eglInitialize failed");
    }
    // The bound API decides what eglCreateContext makes, and EGL starts out with OpenGL ES, so
    // this must come before the context is created.
    if (!eglBindAPI(EGL_OPENGL_API)) Fail("EGL has no desktop OpenGL");
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Finding no config is not fatal here: the null config goes to eglCreateContext, which accepts
    // it where EGL supports contexts without a config. Otherwise the check after that call reports
    // the failure.
    if (!eglChooseConfig(d.display, configAttributes, &config, 1, &count) || count == 0) config = nullptr;
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                        EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                        EGL_NONE};
    d.context = eglCreateContext(d.display, config, EGL_NO_CONTEXT, contextAttributes);
    if (d.context == EGL_NO_CONTEXT) Fail("no OpenGL 3.3 core context");
    // With no surfaces there is no default framebuffer to draw on, so the framebuffer object made
    // next is the render target.
    if (!eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, d.context)) Fail("eglMakeCurrent failed");

    glGenFramebuffers(1, &d.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, d.framebuffer);
    glGenRenderbuffers(1, &d.colour);
    glBindRenderbuffer(GL_RENDERBUFFER, d.colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, d.colour);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) Fail("framebuffer incomplete");

    d.imgui = ImGui::CreateContext(static_cast<ImFontAtlas*>(UiFont::Atlas()));
    ImGui::SetCurrentContext(d.imgui);
    ImGui::GetIO().DisplaySize = ImVec2(float(width), float(height));
    ImGui::GetIO().IniFilename = nullptr;
    if (!ImGui_ImplOpenGL3_Init("#version 330")) Fail("the Dear ImGui OpenGL 3 backend did not start");
    d.backend = true;
}

UiOffscreenRenderer::~UiOffscreenRenderer() = default;

std::vector<std::uint8_t> UiOffscreenRenderer::Render(UiDrawBuilder& builder, const Color& clear) {
    Impl& d = *impl_;
    // Another context may have become current since the last call, and both GL and ImGui work on
    // whichever is current.
    eglMakeCurrent(d.display, EGL_NO_SURFACE, EGL_NO_SURFACE, d.context);
    ImGui::SetCurrentContext(d.imgui);
    ImGui_ImplOpenGL3_NewFrame();  // makes the font texture the first time
    auto* atlas = static_cast<ImFontAtlas*>(UiFont::Atlas());

    // Maps the Texture2D pointers that image commands carry to GL names, so each command needs one
    // lookup. Empty entries of the builder are skipped.
    std::unordered_map<ImTextureID, ImTextureID> names;
    for (const auto& texture : builder.Textures())
        if (texture) names[static_cast<ImTextureID>(texture.Get())] = reinterpret_cast<ImTextureID>(std::uintptr_t(d.Upload(*texture)));
    auto* data = static_cast<ImDrawData*>(builder.NativeDrawData());
    for (int n = 0; n < data->CmdListsCount; ++n) {
        // Ids that are neither null nor in the map, such as that of the font texture, stay as they
        // are.
        for (ImDrawCmd& command : data->CmdLists[n]->CmdBuffer) {
            // Lists built before the font texture existed carry no id for text.
            if (command.TextureId == nullptr) command.TextureId = atlas->TexID;
            else if (auto found = names.find(command.TextureId); found != names.end()) command.TextureId = found->second;
        }
    }

    glBindFramebuffer(GL_FRAMEBUFFER, d.framebuffer);
    glViewport(0, 0, width_, height_);
    glClearColor(clear.r, clear.g, clear.b, clear.a);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    glBindFramebuffer(GL_FRAMEBUFFER, d.framebuffer);
    glFinish();

    // The sizes are widened before multiplying, so a large image does not overflow int. At four
    // bytes per pixel, 640 x 480 takes 1,228,800 bytes.
    std::vector<std::uint8_t> pixels(std::size_t(width_) * std::size_t(height_) * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // OpenGL reads the bottom row first.
    std::size_t row = std::size_t(width_) * 4;
    std::vector<std::uint8_t> flipped(pixels.size());
    // Copies the rows in reverse order. With a height of 3, output row 0 comes from GL row 2, row
    // 1 from row 1 and row 2 from row 0.
    for (int y = 0; y < height_; ++y)
        std::memcpy(flipped.data() + std::size_t(y) * row, pixels.data() + std::size_t(height_ - 1 - y) * row, row);
    return flipped;
}

}  // namespace engine
