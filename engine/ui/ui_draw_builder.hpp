#pragma once
// Turns the UI into Dear ImGui draw lists each frame: every canvas of the RenderWorld in sort
// order, each graphic in tree order, clipped by the rect masks and faded by the groups above it,
// then the overlays (ui_overlay.hpp) in one last list. No ImGui
// frame or window is involved: the builder fills its own draw lists from our widget state, so it
// runs headless (the benchmark measures it); the UI renderer (ui_gl_renderer.hpp) then submits
// them on the frame composer's context. A steady frame allocates nothing.
//
// DrawCanvas() walks one canvas with any painter, which is how tests look at what would be drawn.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/texture_2d.hpp"

namespace engine {

class Canvas;
class UiPainter;

class UiDrawBuilder {
public:
    struct Stats {
        int drawLists = 0;
        int vertices = 0;
        int indices = 0;
        int commands = 0;
    };

    UiDrawBuilder();
    ~UiDrawBuilder();
    UiDrawBuilder(const UiDrawBuilder&) = delete;
    UiDrawBuilder& operator=(const UiDrawBuilder&) = delete;

    // Builds the draw lists of the screen-space canvases and the overlays for the current Screen
    // size. Returns what was built.
    Stats Build();
    // Builds the one list of `canvas` alone on a surface of `width` x `height` pixels (a
    // world-space canvas's texture).
    Stats BuildCanvas(Canvas& canvas, int width, int height);
    // The ImDrawData of the last Build (an ImDrawData*, for renderers built on Dear ImGui).
    void* NativeDrawData();
    // The textures the last Build refers to; each ImGui texture id of an image is the
    // Texture2D* of one of them.
    const std::vector<Ref<Texture2D>>& Textures() const;
    // A hash of what the last Build or BuildCanvas would put on screen: every vertex, index and
    // command, and the content version of each texture drawn. Equal hashes: the same picture.
    std::uint64_t Signature() const;

    static void DrawCanvas(UiPainter& painter, Canvas& canvas);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
