#pragma once
// Renders the UI's draw lists without a window: a headless EGL context (Mesa's surfaceless
// platform, desktop OpenGL 3.3 core), a framebuffer object, Dear ImGui's OpenGL 3 backend and a
// read-back of the pixels. Galleries, screenshots and GPU tests use it; the window's renderer can
// share its setup. One renderer at a time per process (it makes its context current).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/color.hpp"

namespace engine {

class UiDrawBuilder;

class UiOffscreenRenderer {
public:
    // Throws std::runtime_error saying what failed when no context can be made (no EGL, no
    // surfaceless platform, no OpenGL 3.3).
    UiOffscreenRenderer(int width, int height);
    ~UiOffscreenRenderer();
    UiOffscreenRenderer(const UiOffscreenRenderer&) = delete;
    UiOffscreenRenderer& operator=(const UiOffscreenRenderer&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Draws the builder's last draw lists over `clear` and returns RGBA pixels, top row first.
    std::vector<std::uint8_t> Render(UiDrawBuilder& builder, const Color& clear);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int width_;
    int height_;
};

}  // namespace engine
