/*
 * Builds an EGL context step by step and turns a failing step into an exception that names it.
 * Create() opens the display, binds the client API, picks a config, makes the context and ends in
 * MakeCurrent(), so the caller gets a context that is already current. Handles go into the object
 * once they are usable, which lets the destructor undo a half-finished Create(). Call
 * MakeCurrent() again after another context was current on the thread; Description() reads
 * whichever context is current.
 */
#include "engine/app/egl_headless_context.hpp"

#include <cstdio>
#include <stdexcept>
#include <string>

#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace engine {
namespace {
// Call this straight after the failing EGL call: eglGetError reports the thread's latest call and
// resets the code. EGL_BAD_MATCH, for instance, is printed as 0x3009.
[[noreturn]] void Fail(const std::string& step) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%04x", unsigned(eglGetError()));
    throw std::runtime_error("no headless OpenGL context: " + step + " failed (EGL error " + code + ")");
}
}  // namespace

std::unique_ptr<EglHeadlessContext> EglHeadlessContext::Create(Options options) {
    // eglGetPlatformDisplay (core 1.5) aborts inside libepoxy before any display exists; the
    // extension entry point of the client extensions works.
    if (!epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless")) {
        throw std::runtime_error("no headless OpenGL context: EGL has no surfaceless platform");
    }
    EGLDisplay display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY) Fail("eglGetPlatformDisplayEXT");
    EGLint major = 0, minor = 0;
    if (!eglInitialize(display, &major, &minor)) Fail("eglInitialize");

    // Owned from here on, so a later Fail() runs the destructor, which copes with a missing
    // context_.
    std::unique_ptr<EglHeadlessContext> result(new EglHeadlessContext());
    result->display_ = display;
    if (!eglBindAPI(options.gles ? EGL_OPENGL_ES_API : EGL_OPENGL_API)) Fail("eglBindAPI");

    EGLint renderable = options.gles ? EGL_OPENGL_ES3_BIT : EGL_OPENGL_BIT;
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, renderable, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // eglChooseConfig also succeeds when nothing matches and then reports a count of 0, so both
    // results are tested.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &count) || count == 0) {
        config = nullptr;  // surfaceless contexts work without a config where EGL allows it
        if (!epoxy_has_egl_extension(display, "EGL_KHR_no_config_context")) Fail("eglChooseConfig");
    }
    // The first EGL_NONE ends the list. For OpenGL ES that is index 4; for desktop OpenGL indices
    // 4 and 5 become the core profile request and index 6 ends it.
    EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, options.major, EGL_CONTEXT_MINOR_VERSION,
                                  options.minor, EGL_NONE, EGL_NONE, EGL_NONE};
    if (!options.gles) {
        contextAttributes[4] = EGL_CONTEXT_OPENGL_PROFILE_MASK;
        contextAttributes[5] = EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT;
    }
    EGLContext context = eglCreateContext(display, config ? config : EGL_NO_CONFIG_KHR, EGL_NO_CONTEXT,
                                          contextAttributes);
    if (context == EGL_NO_CONTEXT) Fail("eglCreateContext");
    result->context_ = context;
    result->MakeCurrent();
    return result;
}

EglHeadlessContext::~EglHeadlessContext() {
    auto display = static_cast<EGLDisplay>(display_);
    if (!display) return;
    // A context that is still current is not freed until it is released, so the release comes
    // first.
    eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_) eglDestroyContext(display, static_cast<EGLContext>(context_));
    // The display stays initialised: EGL displays are per process, and another context (a
    // second test, the UI's renderer) may still use it.
}

void EglHeadlessContext::MakeCurrent() {
    if (!eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                        static_cast<EGLContext>(context_))) {
        Fail("eglMakeCurrent (surfaceless)");
    }
}

std::string EglHeadlessContext::Description() const {
    auto text = [](GLenum name) {
        const auto* value = reinterpret_cast<const char*>(glGetString(name));
        return std::string(value ? value : "?");
    };
    return text(GL_RENDERER) + ", " + text(GL_VERSION);
}

}  // namespace engine
