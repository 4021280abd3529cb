#pragma once
// Submits the UI's draw lists (UiDrawBuilder) with Dear ImGui's OpenGL 3 backend on the context
// that is current, into the framebuffer that is bound: the frame composer's UI pass. Images are
// drawn from the textures' GL objects of the installed GlGraphicsDevice, so the UI and the world
// share one context and one copy of every texture. Create it with the context current and the
// device installed; destroy it before either goes. One at a time per process (Dear ImGui's
// backend keeps the font texture in the shared font atlas).

#include <memory>

namespace engine {

class GlGraphicsDevice;
class UiDrawBuilder;

class UiGlRenderer {
public:
    // Throws std::runtime_error when the backend does not start (no OpenGL 3.3 core context).
    explicit UiGlRenderer(GlGraphicsDevice& device);
    ~UiGlRenderer();
    UiGlRenderer(const UiGlRenderer&) = delete;
    UiGlRenderer& operator=(const UiGlRenderer&) = delete;

    // Draws the builder's last lists over what the bound framebuffer holds, in a viewport of
    // `width` x `height` pixels. Blends in the stored (gamma) values: sRGB encoding is off.
    void Render(UiDrawBuilder& builder, int width, int height);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
