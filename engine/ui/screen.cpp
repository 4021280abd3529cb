/*
 * Holds the screen size and density in file-local values shared by the whole program; setters just
 * overwrite them, so callers see a change when they next read.
 */
#include "engine/ui/screen.hpp"

#include <algorithm>

namespace engine {
namespace {
int gWidth = 1080;
int gHeight = 1920;
float gDpi = 0;
}  // namespace

int Screen::Width() { return gWidth; }
int Screen::Height() { return gHeight; }
float Screen::Dpi() { return gDpi; }
void Screen::SetSize(int width, int height) {
    // A floor of 1 keeps divisions by either side defined.
    gWidth = std::max(width, 1);
    gHeight = std::max(height, 1);
}
void Screen::SetDpi(float dpi) { gDpi = dpi; }
void Screen::Reset() {
    gWidth = 1080;
    gHeight = 1920;
    gDpi = 0;
}

}  // namespace engine
