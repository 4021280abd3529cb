/*
 * Draws each frame into one offscreen target on a single OpenGL context, then copies it to the
 * window or leaves it there to be read back. Attach hooks two steps into the frame loop: InputStep
 * takes events, sizes and pointer input, and Compose draws. Compose goes from what is shown to
 * what shows it: world-space canvases into their textures, cameras into theirs, the screen's
 * cameras, and last the UI on top. When only changes are to be drawn, it first compares a
 * signature of the frame with the last one and may stop there.
 */
#include "engine/app/frame_composer.hpp"

#include <epoxy/gl.h>

#include <stdexcept>

#include "engine/app/egl_headless_context.hpp"
#include "engine/app/frame_loop.hpp"
#include "engine/app/frame_signature.hpp"
#include "engine/app/pointer_input.hpp"
#include "engine/app/sdl_window.hpp"
#include "engine/core/time.hpp"
#include "engine/gpu/gl_graphics_device.hpp"
#include "engine/gpu/gl_framebuffer.hpp"
#include "engine/input/input.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/quality_settings.hpp"
#include "engine/render/render_texture.hpp"
#include "engine/render/render_world.hpp"
#include "engine/ui/canvas.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_draw_builder.hpp"
#include "engine/ui/ui_gl_renderer.hpp"

namespace engine {
namespace {
// Holds the one live composer, which Start enters and the destructor removes.
FrameComposer*& CurrentSlot() {
    static FrameComposer* current = nullptr;
    return current;
}
}  // namespace

struct FrameComposer::Impl {
    std::unique_ptr<EglHeadlessContext> headless;
    // Not owned: the window must outlive the composer. Null means headless, which is what
    // IsHeadless tests.
    SdlWindow* window = nullptr;
    std::shared_ptr<GlGraphicsDevice> device;
    std::unique_ptr<GlFramebuffer> target;
    std::unique_ptr<UiDrawBuilder> builder;
    std::unique_ptr<UiDrawBuilder> worldBuilder;  // world-space canvases, one at a time
    GLuint canvasFramebuffer = 0;
    // Framebuffers of cameras' target textures, with their depth buffers.
    struct TextureTarget {
        std::uint64_t texture = 0;  // instance id
        GLuint framebuffer = 0, depth = 0;
        int width = 0, height = 0;
        bool used = false;
    };
    std::vector<TextureTarget> textureTargets;

    // The returned reference points into the vector, so it holds only until a later call adds a
    // target or DropUnused runs.
    TextureTarget& TargetFor(RenderTexture& texture) {
        for (auto& target : textureTargets) {
            // The size is part of the match because the depth buffer is made for it. A texture
            // whose size changed gets a new entry, and the old one, left unmarked, goes in the
            // next DropUnused.
            if (target.texture == texture.InstanceId() && target.width == texture.Width() &&
                target.height == texture.Height()) {
                target.used = true;
                return target;
            }
        }
        TextureTarget target;
        target.texture = texture.InstanceId();
        target.width = texture.Width();
        target.height = texture.Height();
        target.used = true;
        glGenRenderbuffers(1, &target.depth);
        glBindRenderbuffer(GL_RENDERBUFFER, target.depth);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, target.width, target.height);
        glGenFramebuffers(1, &target.framebuffer);
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, device->TextureName(texture), 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, target.depth);
        // This leaves framebuffer 0 bound, so Compose binds its own target again after the texture
        // cameras.
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        textureTargets.push_back(target);
        return textureTargets.back();
    }
    // Frees the framebuffers no camera drew into this frame.
    void DropUnused() {
        // A kept target loses its mark here, so every frame starts with none marked and must earn
        // it again through TargetFor.
        std::erase_if(textureTargets, [](TextureTarget& target) {
            if (target.used) {
                target.used = false;
                return false;
            }
            glDeleteFramebuffers(1, &target.framebuffer);
            glDeleteRenderbuffers(1, &target.depth);
            return true;
        });
    }
    std::unique_ptr<UiGlRenderer> ui;
    PointerInput pointer;
    int width = 0;
    int height = 0;
};

FrameComposer::FrameComposer() : impl_(std::make_unique<Impl>()) {}

std::unique_ptr<FrameComposer> FrameComposer::Headless(int width, int height) {
    if (width <= 0 || height <= 0) throw std::invalid_argument("a frame needs a positive size");
    std::unique_ptr<FrameComposer> composer(new FrameComposer());
    // The context has to exist before Start, which creates GL objects at once. ForWindow instead
    // relies on the window's context.
    composer->impl_->headless = EglHeadlessContext::Create();
    composer->Start(width, height);
    Input::SetScreen(width, height, 0.0f);
    return composer;
}

std::unique_ptr<FrameComposer> FrameComposer::ForWindow(SdlWindow& window) {
    std::unique_ptr<FrameComposer> composer(new FrameComposer());
    composer->impl_->window = &window;
    composer->Start(window.DrawableWidth(), window.DrawableHeight());
    return composer;
}

void FrameComposer::Start(int width, int height) {
    // Checked before anything is created. A composer refused here is still destroyed by its owner,
    // so the destructor has to cope with empty members.
    if (CurrentSlot()) throw std::logic_error("only one frame composer may live at a time");
    Impl& d = *impl_;
    d.width = width;
    d.height = height;
    d.device = GlGraphicsDevice::Install();
    d.target = std::make_unique<GlFramebuffer>(width, height, QualitySettings::ActiveColorSpace() == ColorSpace::Linear);
    d.builder = std::make_unique<UiDrawBuilder>();
    d.worldBuilder = std::make_unique<UiDrawBuilder>();
    glGenFramebuffers(1, &d.canvasFramebuffer);
    d.ui = std::make_unique<UiGlRenderer>(*d.device);
    Screen::SetSize(width, height);
    CurrentSlot() = this;
}

FrameComposer::~FrameComposer() {
    Impl& d = *impl_;
    // GL deletes act on the current context, so this composer's own must be current before the
    // first of them.
    if (d.headless) d.headless->MakeCurrent();
    // GL objects before the device, the device before the context.
    d.ui.reset();
    d.builder.reset();
    d.worldBuilder.reset();
    if (d.canvasFramebuffer) glDeleteFramebuffers(1, &d.canvasFramebuffer);
    // With every mark cleared, DropUnused frees all the targets.
    for (auto& target : d.textureTargets) target.used = false;
    d.DropUnused();
    d.target.reset();
    // No device means Start never got that far, and uninstalling then would take away the device
    // of the composer that is alive.
    if (d.device) GlGraphicsDevice::Uninstall();
    d.device.reset();
    d.headless.reset();
    // For the same reason the slot is emptied only by the composer that holds it.
    if (CurrentSlot() == this) CurrentSlot() = nullptr;
}

FrameComposer* FrameComposer::Current() { return CurrentSlot(); }

void FrameComposer::Attach(FrameLoop& loop) {
    // The loop and the composer refer to each other by plain pointers: the hooks must not run once
    // the composer is gone, and the loop must live as long as InputStep or Compose may use it.
    loop_ = &loop;
    loop.SetInputHook([this] { InputStep(); });
    loop.SetRenderHook([this] { Compose(); });
    if (impl_->window) loop.SetPendingInputCheck([window = impl_->window] { return window->HasPendingEvents(); });
}

int FrameComposer::Width() const { return impl_->width; }
int FrameComposer::Height() const { return impl_->height; }
bool FrameComposer::IsHeadless() const { return impl_->window == nullptr; }
GlGraphicsDevice& FrameComposer::Device() { return *impl_->device; }

void FrameComposer::Resize(int width, int height) {
    // A window dictates its own size, so the call has no effect there. Headless, the new size
    // reaches Screen in the next InputStep and the target in the next Compose.
    if (impl_->window || width <= 0 || height <= 0) return;
    impl_->width = width;
    impl_->height = height;
    Input::SetScreen(width, height, Input::ScreenDpi());
}

void FrameComposer::InputStep() {
    Impl& d = *impl_;
    if (d.window) {
        // Any event may change the picture or what is shown of it (exposed, resized, focus).
        if (d.window->PollEvents() > 0) {
            forceDraw_ = true;
            if (loop_) loop_->NoteChange();
        }
        // Read after the events are polled, so a resize among them counts in this same frame.
        d.width = d.window->DrawableWidth();
        d.height = d.window->DrawableHeight();
    }
    Input::BeginFrame(Time::UnscaledDeltaTime());
    // Set before the pointer input is fed, so that the event system meets this frame's screen
    // size.
    Screen::SetSize(d.width, d.height);
    Screen::SetDpi(Input::ScreenDpi());
    EventSystem* events = EventSystem::Current();
    // A frame handed over by a test (UiTestHarness) wins over the device state.
    if (events && !events->HasPendingInput()) events->FeedInput(d.pointer.Next());
}

void FrameComposer::Compose() {
    Impl& d = *impl_;
    if (d.headless) d.headless->MakeCurrent();
    if (d.width <= 0 || d.height <= 0) return;  // a minimised window
    d.target->Resize(d.width, d.height);
    bool uiBuilt = false;
    if (drawOnlyChanges_) {
        // Build what would be drawn and compare it with the picture on screen.
        std::uint64_t signature = FrameSignature::World(d.width, d.height);
        // This loop picks its canvases by the same test as the drawing loop below, so what is
        // compared is what would be drawn.
        for (Canvas* canvas : RenderWorld::Canvases()) {
            if (canvas->GetRenderMode() != RenderMode::WorldSpace || !canvas->WorldTexture()) continue;
            d.worldBuilder->BuildCanvas(*canvas, canvas->WorldTexture()->Width(), canvas->WorldTexture()->Height());
            // Multiplying before adding makes the order count: from 1, signatures 2 and 3 give (31
            // + 2) * 31 + 3 = 1026, but 3 and 2 give 1056.
            signature = signature * 31 + d.worldBuilder->Signature();
        }
        d.builder->Build();
        uiBuilt = true;
        signature = signature * 31 + d.builder->Signature();
        // The clear colour is compared on its own, since neither the world signature nor the
        // builders are given it.
        const bool same = signature == lastSignature_ && clearColor_.r == lastClearColor_.r &&
                          clearColor_.g == lastClearColor_.g && clearColor_.b == lastClearColor_.b &&
                          clearColor_.a == lastClearColor_.a;
        // A forced frame is drawn even when nothing differs, because a window event may have
        // spoiled a picture that is still up to date.
        if (same && !forceDraw_) {
            lastDrawn_ = false;
            ++framesSkipped_;
            return;
        }
        lastSignature_ = signature;
        lastClearColor_ = clearColor_;
    }
    // Cleared only once a frame is really drawn; the early return for a window without size keeps
    // the request for later.
    forceDraw_ = false;
    lastDrawn_ = true;
    ++framesDrawn_;
    if (loop_) loop_->NoteChange();
    stats_ = Stats{};

    // World-space canvases first: into their textures, which the world passes then show.
    for (Canvas* canvas : RenderWorld::Canvases()) {
        if (canvas->GetRenderMode() != RenderMode::WorldSpace || !canvas->WorldTexture()) continue;
        RenderTexture& texture = *canvas->WorldTexture();
        // One framebuffer serves all world canvases by swapping its colour texture. It has no
        // depth buffer, so only colour is cleared.
        glBindFramebuffer(GL_FRAMEBUFFER, d.canvasFramebuffer);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d.device->TextureName(texture), 0);
        glViewport(0, 0, texture.Width(), texture.Height());
        // glClear obeys the scissor box, so one left on by an earlier pass would clear only a part
        // of the texture.
        glDisable(GL_SCISSOR_TEST);
        // OpenGL ES has no such switch in its core, so the call is kept to desktop contexts.
        if (!d.device->IsGles()) glDisable(GL_FRAMEBUFFER_SRGB);
        // Fully transparent, so that texels no UI element covers hold no colour of their own.
        glClearColor(0, 0, 0, 0);
        glClear(GL_COLOR_BUFFER_BIT);
        // Built again even after the comparison above, because the single world builder holds just
        // the last canvas it was given.
        d.worldBuilder->BuildCanvas(*canvas, texture.Width(), texture.Height());
        d.ui->Render(*d.worldBuilder, texture.Width(), texture.Height());
        ++stats_.worldCanvases;
    }

    glBindFramebuffer(GL_FRAMEBUFFER, d.target->Name());
    glViewport(0, 0, d.width, d.height);
    glDisable(GL_SCISSOR_TEST);
    if (!d.device->IsGles()) glDisable(GL_FRAMEBUFFER_SRGB);
    glClearColor(clearColor_.r, clearColor_.g, clearColor_.b, clearColor_.a);
    // Clearing depth obeys the depth mask: if a pass had left it off, the last frame's depth would
    // survive and hide new geometry.
    glDepthMask(GL_TRUE);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    // Cameras with a target texture draw into it, before the screen's cameras that may show it.
    for (const Camera* camera : RenderWorld::Cameras()) {
        if (!camera->TargetTexture()) continue;
        RenderTexture& texture = *camera->TargetTexture();
        // Used up before the next TargetFor call, which may move the vector's elements.
        auto& target = d.TargetFor(texture);
        PixelRect viewport = camera->PixelRectOn(texture.Width(), texture.Height());
        d.device->Render(*camera, target.framebuffer, viewport, false);
        ++stats_.textureCameras;
    }
    // Runs after the last texture camera, when all targets in use are marked; any earlier and live
    // ones would be freed.
    d.DropUnused();
    glBindFramebuffer(GL_FRAMEBUFFER, d.target->Name());
    for (const Camera* camera : RenderWorld::Cameras()) {
        if (camera->TargetTexture()) continue;
        PixelRect viewport = camera->PixelRectOn(d.width, d.height);
        // A camera whose rectangle covers no pixel of the screen is neither drawn nor counted.
        if (viewport.width <= 0 || viewport.height <= 0) continue;
        d.device->Render(*camera, *d.target, viewport);
        ++stats_.cameras;
    }

    // The change check has already built the screen UI when it ran, and that result is used as it
    // is.
    if (!uiBuilt) d.builder->Build();
    // Canvases drawn into textures are taken off the total: 5 canvases, 2 of them drawn that way,
    // count as 3.
    stats_.canvases = int(RenderWorld::Canvases().size()) - stats_.worldCanvases;
    stats_.overlays = int(RenderWorld::Overlays().size());
    glBindFramebuffer(GL_FRAMEBUFFER, d.target->Name());
    // Drawn after all cameras into the same target, which puts the UI above the world.
    d.ui->Render(*d.builder, d.width, d.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // Only a window needs the copy and the swap; headless, the picture stays in the target, where
    // ReadPixels finds it.
    if (d.window) {
        d.target->BlitToDefault(d.width, d.height);
        d.window->SwapBuffers();
    }
}

std::vector<std::uint8_t> FrameComposer::ReadPixels() const {
    if (impl_->headless) impl_->headless->MakeCurrent();
    // Reads the composer's own target and not the window's buffer, so it works alike in both
    // modes.
    return impl_->target->ReadPixels();
}

}  // namespace engine
