#pragma once
// Makes each picture of the app on one OpenGL context, the same way in a window, headless, for
// screenshots and for the UI gallery:
//
//   0. world-space canvases (a panel in the world) are drawn into their textures;
//   1. world passes: every enabled Camera of the RenderWorld, lowest Depth() first (those with a
//      target texture into it first, then the others), each into its Rect() of the frame (or of
//      its texture) with its clear flags (sky, solid colour, depth only, nothing), drawing the
//      registered MeshRenderers lit by the registered Lights;
//   2. the UI pass: every enabled screen-space Canvas, lowest sort order first, over the world;
//   3. overlays: every enabled UiOverlay (a full-screen interstitial, a fade) over everything.
//
// Its input step runs before the frame's components: window events go to engine/input, the
// frame's Input state starts, Screen takes the frame's size, and the pointer, touches, wheel,
// typed text and editing keys go to the current EventSystem (unless a test already handed it a
// frame of its own), so the UI in a window takes clicks, drags, scrolls, text and touches.
//
// How a scene or screen uses it: it does not. It builds objects (a Camera, MeshRenderers,
// Lights, Canvases, an EventSystem); they register themselves while enabled, and whatever is
// registered is drawn. The app (or a test) makes one composer, attaches it to the FrameLoop and
// runs the loop:
//
//     engine::FrameLoop loop;
//     auto composer = engine::FrameComposer::Headless(1280, 720);   // or ForWindow(window)
//     composer->Attach(loop);
//     BuildMyScene();
//     loop.Step(3);
//     auto rgba = composer->ReadPixels();   // top row first
//
// Create it before any GPU work of the scene (it installs the GL device) and destroy it before
// the window; scene objects may outlive it (their GL objects are then forgotten). Main thread.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/color.hpp"

namespace engine {

class FrameLoop;
class GlGraphicsDevice;
class SdlWindow;

class FrameComposer {
public:
    struct Stats {
        int cameras = 0;   // world passes drawn on the screen
        int textureCameras = 0;  // world passes drawn into cameras' target textures
        int canvases = 0;  // screen-space canvases drawn
        int worldCanvases = 0;  // world-space canvases drawn into their textures
        int overlays = 0;  // overlays drawn
    };

    // A headless composer on its own EGL (surfaceless) context with a frame of `width` x
    // `height` pixels. Throws std::runtime_error saying what is missing when no context can be
    // made here.
    static std::unique_ptr<FrameComposer> Headless(int width, int height);
    // A composer on the window's context: frames follow the window's drawable size and are shown
    // in it.
    static std::unique_ptr<FrameComposer> ForWindow(SdlWindow& window);
    ~FrameComposer();
    FrameComposer(const FrameComposer&) = delete;
    FrameComposer& operator=(const FrameComposer&) = delete;

    // The composer of the process, while one lives (nullptr otherwise).
    static FrameComposer* Current();

    // Makes InputStep() the loop's input hook and Compose() its render hook.
    void Attach(FrameLoop& loop);
    // The input step (see above).
    void InputStep();
    // Draws one frame (and shows it in the window). With DrawOnlyChanges, a frame that would
    // show the same picture as the last one drawn (same UI draw lists, same world: see
    // frame_signature.hpp) is not drawn again: the window keeps showing the last one, and
    // ReadPixels() still reads it. The attached loop hears of each new picture (NoteChange).
    void Compose();
    void SetDrawOnlyChanges(bool only) { drawOnlyChanges_ = only; }
    bool DrawOnlyChanges() const { return drawOnlyChanges_; }
    // Whether the last Compose() drew (false: the picture had not changed), and how many
    // frames were drawn and left out so far.
    bool LastFrameDrawn() const { return lastDrawn_; }
    std::int64_t FramesDrawn() const { return framesDrawn_; }
    std::int64_t FramesSkipped() const { return framesSkipped_; }

    int Width() const;
    int Height() const;
    // Headless only: the size of the next frames (the window decides its own).
    void Resize(int width, int height);
    // The colour of the frame where no camera draws.
    void SetClearColor(const Color& color) { clearColor_ = color; }

    // The last composed frame: RGBA, 8 bits a channel, top row first.
    std::vector<std::uint8_t> ReadPixels() const;
    const Stats& LastFrame() const { return stats_; }
    bool IsHeadless() const;

    GlGraphicsDevice& Device();

private:
    struct Impl;
    FrameComposer();
    void Start(int width, int height);

    std::unique_ptr<Impl> impl_;
    Color clearColor_ = Color::Black();
    Stats stats_;
    FrameLoop* loop_ = nullptr;
    bool drawOnlyChanges_ = false;
    bool lastDrawn_ = false;
    bool forceDraw_ = true;  // the first frame, and after window events (exposed, resized)
    std::uint64_t lastSignature_ = 0;
    Color lastClearColor_ = Color::Black();
    std::int64_t framesDrawn_ = 0;
    std::int64_t framesSkipped_ = 0;
};

}  // namespace engine
