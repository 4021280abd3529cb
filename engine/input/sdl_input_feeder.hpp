#pragma once
// Turns SDL2 events into Input events: window points become drawable pixels with y up, touch
// coordinates (0..1 of the window) become pixels, gamepads are opened as they are plugged in
// and their buttons and axes become Gamepad events, SDL's own mouse emulation of touches is dropped
// (Input simulates the mouse from the first finger itself), key codes are mapped by meaning.

#include <SDL2/SDL_events.h>

namespace engine {

class SdlInputFeeder {
public:
    // The window's size in points and its drawable size in pixels (they differ on high-DPI
    // screens).
    void SetWindowSize(int widthPoints, int heightPoints, int widthPixels, int heightPixels);
    // Opens the gamepads plugged in before the feeder started (later ones arrive as events).
    // Needs SDL's game controller subsystem.
    static void OpenConnectedPads();
    // Returns true when the event was input (and has been injected).
    bool Feed(const SDL_Event& event) const;

private:
    float PixelsPerPointX() const;
    float PixelsPerPointY() const;

    int widthPoints_ = 1;
    int heightPoints_ = 1;
    int widthPixels_ = 1;
    int heightPixels_ = 1;
};

}  // namespace engine
