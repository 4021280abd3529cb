#pragma once
// An offscreen framebuffer the device draws a camera into: RGBA colour (sRGB-encoded storage in
// linear colour space) and a 24-bit depth buffer. Headless runs read it back for screenshots;
// windowed runs blit it to the window. Needs a current context for its whole life.

#include <cstdint>
#include <vector>

#include <epoxy/gl.h>

namespace engine {

class GlFramebuffer {
public:
    GlFramebuffer(int width, int height, bool srgb = false);
    ~GlFramebuffer();
    GlFramebuffer(const GlFramebuffer&) = delete;
    GlFramebuffer& operator=(const GlFramebuffer&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    bool IsSrgb() const { return srgb_; }
    // The framebuffer object's GL name, for glBindFramebuffer.
    GLuint Name() const { return framebuffer_; }
    // Reallocates when the size changes (window resized).
    void Resize(int width, int height);

    // RGBA, 8 bits a channel, top row first (as image files store them).
    std::vector<std::uint8_t> ReadPixels() const;
    // Copies the colour into the window's framebuffer of the given size.
    void BlitToDefault(int width, int height) const;

private:
    void Allocate();
    void Free();

    int width_;
    int height_;
    bool srgb_;
    GLuint framebuffer_ = 0;
    GLuint color_ = 0;
    GLuint depth_ = 0;
};

}  // namespace engine
