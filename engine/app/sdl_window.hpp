#pragma once
// The app's window: SDL2 with an OpenGL 4.3 core context (OpenGL ES 3.1 where desktop GL is not
// offered), resizable, high-DPI aware (sizes in drawable pixels), touch events on. Pumping its
// events feeds engine/input and keeps Input's screen size in step with the drawable. Works under
// X11/Wayland, `xvfb-run`, and `SDL_VIDEODRIVER=offscreen`.

#include <functional>
#include <memory>
#include <optional>
#include <string>

struct SDL_Window;
union SDL_Event;

namespace engine {

class SdlInputFeeder;

class SdlWindow {
public:
    struct Options {
        std::string title = "Vellacor";
        int width = 1280;   // points
        int height = 720;
        bool vsync = true;
        // Where the window opened last time (top-left corner, screen points); none: centred. A
        // place on no display of this machine counts as none.
        std::optional<int> x, y;
        bool maximized = false;
    };
    // The window's place and size now (screen points), for the next start.
    struct Geometry {
        int x = 0, y = 0, width = 0, height = 0;
        bool maximized = false;
    };

    // Throws std::runtime_error with SDL's message when the window or context cannot be made.
    explicit SdlWindow(Options options);
    ~SdlWindow();
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // Handles every pending event: input goes to Input, size changes to Input::SetScreen, the
    // close request sets CloseRequested() and asks the application to quit. `observer` (when set)
    // sees each event first (the UI's backend wants them too). Returns how many there were.
    int PollEvents();
    // True when events wait to be polled (asks the display for new ones first).
    bool HasPendingEvents();
    // The refresh rate of the window's display in Hz; 0 when the display does not say.
    int RefreshRate() const;
    void SetEventObserver(std::function<void(const SDL_Event&)> observer) { observer_ = std::move(observer); }
    void SwapBuffers();

    bool CloseRequested() const { return closeRequested_; }
    int DrawableWidth() const { return drawableWidth_; }
    int DrawableHeight() const { return drawableHeight_; }
    // Diagonal dots per inch of the window's display; 0 when SDL cannot tell.
    float Dpi() const { return dpi_; }
    bool IsGles() const { return gles_; }
    SDL_Window* Handle() const { return window_; }
    // The place and size of the window now, and whether it is maximised (a maximised window's
    // size is the screen's: keep the one from before for the next start).
    Geometry CurrentGeometry() const;

private:
    void RefreshSize();

    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    std::unique_ptr<SdlInputFeeder> feeder_;
    std::function<void(const SDL_Event&)> observer_;
    int drawableWidth_ = 0;
    int drawableHeight_ = 0;
    float dpi_ = 0.0f;
    bool gles_ = false;
    bool closeRequested_ = false;
};

}  // namespace engine
