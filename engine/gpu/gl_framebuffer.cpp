/*
 * Keeps a framebuffer object, its colour texture and its depth renderbuffer as one unit that is
 * made, replaced and freed together. The constructor and Resize go through Allocate, and Free
 * undoes it. ReadPixels and BlitToDefault read the colour that was drawn. Allocate and both
 * readers leave framebuffer 0 bound where they had bound this one, so callers must bind again
 * before drawing.
 */
#include "engine/gpu/gl_framebuffer.hpp"

#include <cstring>
#include <stdexcept>
#include <string>

namespace engine {

GlFramebuffer::GlFramebuffer(int width, int height, bool srgb) : width_(width), height_(height), srgb_(srgb) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("render target size must be positive, got " + std::to_string(width) + " x " +
                                    std::to_string(height));
    }
    Allocate();
}

GlFramebuffer::~GlFramebuffer() { Free(); }

void GlFramebuffer::Allocate() {
    glGenTextures(1, &color_);
    glBindTexture(GL_TEXTURE_2D, color_);
    // Storage made this way cannot change size, so Resize has to make new objects, and their GL
    // names may differ afterwards.
    glTexStorage2D(GL_TEXTURE_2D, 1, srgb_ ? GL_SRGB8_ALPHA8 : GL_RGBA8, width_, height_);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width_, height_);
    glGenFramebuffers(1, &framebuffer_);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth_);
    GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (status != GL_FRAMEBUFFER_COMPLETE) {
        // A constructor that throws runs no destructor, so the objects must be freed here or they
        // would leak.
        Free();
        throw std::runtime_error("the offscreen framebuffer is incomplete (status " + std::to_string(status) + ")");
    }
}

void GlFramebuffer::Free() {
    if (framebuffer_) glDeleteFramebuffers(1, &framebuffer_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    if (color_) glDeleteTextures(1, &color_);
    framebuffer_ = depth_ = color_ = 0;
}

void GlFramebuffer::Resize(int width, int height) {
    // A size of 0, as a minimised window may report, is ignored and the old storage stays.
    if (width <= 0 || height <= 0 || (width == width_ && height == height_)) return;
    Free();
    width_ = width;
    height_ = height;
    Allocate();
}

std::vector<std::uint8_t> GlFramebuffer::ReadPixels() const {
    std::size_t row = std::size_t(width_) * 4;
    std::vector<std::uint8_t> bottomFirst(row * std::size_t(height_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    // Rows must be packed without gaps: with an alignment of 8, a row 3 pixels wide would take 16
    // bytes instead of 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomFirst.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    std::vector<std::uint8_t> topFirst(bottomFirst.size());
    // GL gives the bottom row first. At height 3, output rows 0, 1, 2 come from rows 2, 1, 0.
    for (int y = 0; y < height_; ++y) {
        std::memcpy(topFirst.data() + std::size_t(y) * row,
                    bottomFirst.data() + std::size_t(height_ - 1 - y) * row, row);
    }
    return topFirst;
}

void GlFramebuffer::BlitToDefault(int width, int height) const {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
}

}  // namespace engine
