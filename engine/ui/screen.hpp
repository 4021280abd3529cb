#pragma once
// The size and density of the screen the UI is shown on. The window module writes them when the
// window opens or resizes; headless runs and tests set them directly. Dpi() is 0 when the
// platform cannot tell.

namespace engine {

class Screen {
public:
    static int Width();
    static int Height();
    static float Dpi();
    static void SetSize(int width, int height);
    static void SetDpi(float dpi);
    // Back to 1080 x 1920 at 0 dots per inch.
    static void Reset();
};

}  // namespace engine
