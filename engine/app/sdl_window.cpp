/*
 * Opens a desktop GL window and falls back to GLES when that gives no context, then turns SDL's
 * event queue into input and size updates. The constructor must finish first: it leaves the
 * context current and measures the window once, so sizes are valid before any event arrives. After
 * that, PollEvents drives everything, and RefreshSize is the one place where size and DPI are read
 * and passed to both the feeder and Input.
 */
#include "engine/app/sdl_window.hpp"

#include <algorithm>
#include <stdexcept>

#include <SDL2/SDL.h>

#include "engine/core/application.hpp"
#include "engine/input/input.hpp"
#include "engine/input/sdl_input_feeder.hpp"

namespace engine {
namespace {
[[noreturn]] void Fail(const char* step) {
    throw std::runtime_error(std::string("cannot open the window: ") + step + ": " + SDL_GetError());
}

// True when a good part of the title bar would be on a display (a remembered place may be on a
// monitor that is gone).
bool OnSomeDisplay(int x, int y, int width, int height) {
    // Both sides are raised to at least 1 because SDL finds no intersection with an empty
    // rectangle. A 1280x720 window gives a 1280x48 bar that needs 100x24 of it on one display: at
    // x = 1850 on a single 1920-wide display only 70 columns overlap, so the place is refused.
    const SDL_Rect titleBar{x, y, std::max(1, width), std::min(std::max(1, height), 48)};
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) {
        SDL_Rect bounds, overlap;
        if (SDL_GetDisplayBounds(i, &bounds) == 0 && SDL_IntersectRect(&titleBar, &bounds, &overlap) &&
            overlap.w >= std::min(titleBar.w, 100) && overlap.h >= std::min(titleBar.h, 24)) {
            return true;
        }
    }
    return false;
}

SDL_Window* OpenWindow(const SdlWindow::Options& options, bool gles) {
    // SDL reads these attributes when it creates the window, so they come first. The reset clears
    // what a failed desktop attempt left behind before the GLES attempt sets its own.
    SDL_GL_ResetAttributes();
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, gles ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, gles ? 3 : 4);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, gles ? 1 : 3);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_FRAMEBUFFER_SRGB_CAPABLE, 0);
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_SHOWN;
    if (options.maximized) flags |= SDL_WINDOW_MAXIMIZED;
    int x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    // Both coordinates must be present; one alone leaves the window centred.
    if (options.x && options.y && OnSomeDisplay(*options.x, *options.y, options.width, options.height)) {
        x = *options.x;
        y = *options.y;
    }
    return SDL_CreateWindow(options.title.c_str(), x, y, options.width, options.height, flags);
}
}  // namespace

SdlWindow::SdlWindow(Options options) : feeder_(std::make_unique<SdlInputFeeder>()) {
    // With this off, a mouse click does not also arrive as a made-up touch; the hint below keeps
    // the opposite direction, touches arriving as mouse events too. Hints are set before the
    // subsystems start so that they apply from the beginning.
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The screen saver is the desktop's business; inhibiting it goes through D-Bus, whose
    // connection SDL never frees.
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) Fail("SDL_Init");
    // Gamepads are optional: without the subsystem the app simply sees none.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) SdlInputFeeder::OpenConnectedPads();
    window_ = OpenWindow(options, false);
    if (window_) context_ = SDL_GL_CreateContext(window_);
    if (!context_) {
        // The window was made for the desktop profile, so the fallback needs a new one, not just
        // another context. This branch also runs when the first window itself could not be
        // created.
        if (window_) SDL_DestroyWindow(window_);
        window_ = OpenWindow(options, true);
        if (!window_) Fail("SDL_CreateWindow");
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            SDL_DestroyWindow(window_);
            SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
            Fail("SDL_GL_CreateContext (OpenGL 4.3 core and OpenGL ES 3.1)");
        }
        gles_ = true;
    }
    SDL_GL_MakeCurrent(window_, context_);
    // The swap interval applies to the current context, so this must follow SDL_GL_MakeCurrent.
    SDL_GL_SetSwapInterval(options.vsync ? 1 : 0);
    RefreshSize();
}

SdlWindow::~SdlWindow() {
    if (context_) SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    if (window_) SDL_DestroyWindow(window_);
    // The video subsystem stays up: quitting it unloads the GL driver (Mesa) while its
    // allocations are on record, which LeakSanitizer then reports from an unknown module (as
    // eglTerminate does). The process ends soon after the window.
}

SdlWindow::Geometry SdlWindow::CurrentGeometry() const {
    Geometry geometry;
    geometry.maximized = (SDL_GetWindowFlags(window_) & SDL_WINDOW_MAXIMIZED) != 0;
    SDL_GetWindowPosition(window_, &geometry.x, &geometry.y);
    SDL_GetWindowSize(window_, &geometry.width, &geometry.height);
    return geometry;
}

void SdlWindow::RefreshSize() {
    // Points and pixels differ on a scaled display: 1280x720 points at scale 2 is a 2560x1440
    // drawable. The feeder gets both pairs, Input only the pixels.
    int points[2] = {0, 0};
    SDL_GetWindowSize(window_, &points[0], &points[1]);
    SDL_GL_GetDrawableSize(window_, &drawableWidth_, &drawableHeight_);
    float diagonal = 0.0f;
    int display = SDL_GetWindowDisplayIndex(window_);
    if (display < 0 || SDL_GetDisplayDPI(display, &diagonal, nullptr, nullptr) != 0) diagonal = 0.0f;
    dpi_ = diagonal;
    feeder_->SetWindowSize(points[0], points[1], drawableWidth_, drawableHeight_);
    Input::SetScreen(drawableWidth_, drawableHeight_, dpi_);
}

bool SdlWindow::HasPendingEvents() {
    SDL_PumpEvents();
    // Peeking with no buffer only counts, so the events stay queued for PollEvents.
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0;
}

int SdlWindow::RefreshRate() const {
    SDL_DisplayMode mode;
    if (SDL_GetWindowDisplayMode(window_, &mode) != 0) return 0;
    return mode.refresh_rate;
}

int SdlWindow::PollEvents() {
    SDL_Event event;
    int count = 0;
    while (SDL_PollEvent(&event)) {
        ++count;
        if (observer_) observer_(event);
        if (event.type == SDL_QUIT) {
            closeRequested_ = true;
            Application::Quit();
            continue;
        }
        if (event.type == SDL_WINDOWEVENT) {
            // A move to another display is included because the DPI can change while the size in
            // points stays the same.
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED || event.window.event == SDL_WINDOWEVENT_RESIZED ||
                event.window.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
                RefreshSize();
            }
            continue;
        }
        feeder_->Feed(event);
    }
    return count;
}

void SdlWindow::SwapBuffers() { SDL_GL_SwapWindow(window_); }

}  // namespace engine
