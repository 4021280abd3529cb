#pragma once
// An OpenGL context without any window or display server: EGL on Mesa's surfaceless platform
// (llvmpipe on machines without a GPU). Rendering goes into framebuffer objects. Used by
// `--headless` runs, the screenshot path and the GPU tests, which skip when Create() fails.

#include <memory>
#include <string>

namespace engine {

class EglHeadlessContext {
public:
    struct Options {
        // Desktop OpenGL core profile of at least this version, or OpenGL ES when `gles`.
        int major = 4;
        int minor = 3;
        bool gles = false;
    };

    // Makes the context current on the calling thread. Throws std::runtime_error saying which
    // step failed when no such context can be made here.
    static std::unique_ptr<EglHeadlessContext> Create(Options options);
    static std::unique_ptr<EglHeadlessContext> Create() { return Create(Options{}); }

    ~EglHeadlessContext();
    EglHeadlessContext(const EglHeadlessContext&) = delete;
    EglHeadlessContext& operator=(const EglHeadlessContext&) = delete;

    void MakeCurrent();
    // GL_RENDERER and GL_VERSION of the context.
    std::string Description() const;

private:
    EglHeadlessContext() = default;
    void* display_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace engine
