#pragma once
// The look of the default controls: a calm dark theme for phones. Sizes are canvas units (points);
// every touch target is at least MinTouchTarget() high.

#include "engine/render/color.hpp"

namespace engine {

struct UiTheme {
    static constexpr Color Background() { return {0.055f, 0.063f, 0.078f, 1}; }   // #0E1014
    static constexpr Color Surface() { return {0.102f, 0.114f, 0.141f, 1}; }      // #1A1D24
    static constexpr Color SurfaceRaised() { return {0.161f, 0.176f, 0.216f, 1}; }// #292D37
    static constexpr Color Outline() { return {0.259f, 0.282f, 0.341f, 1}; }      // #424857
    static constexpr Color Accent() { return {0.412f, 0.569f, 1.0f, 1}; }         // #6991FF
    static constexpr Color AccentMuted() { return {0.239f, 0.322f, 0.549f, 1}; }  // #3D528C
    static constexpr Color Text() { return {0.925f, 0.933f, 0.953f, 1}; }         // #ECEEF3
    static constexpr Color TextMuted() { return {0.604f, 0.627f, 0.690f, 1}; }    // #9AA0B0
    static constexpr Color Danger() { return {0.937f, 0.392f, 0.392f, 1}; }       // #EF6464
    static constexpr Color Scrim() { return {0, 0, 0, 0.6f}; }

    static constexpr float MinTouchTarget() { return 48; }
    static constexpr float CornerRadius() { return 12; }
    static constexpr float FontSize() { return 17; }
    static constexpr float SmallFontSize() { return 14; }
    static constexpr float TitleFontSize() { return 22; }
    static constexpr float Spacing() { return 12; }
};

}  // namespace engine
