#pragma once
// The UI's typeface: Inter (fonts-inter) in four weights, DejaVu Sans (fonts-dejavu-core) when
// Inter is missing, and the font built into Dear ImGui as the last resort, so that a machine
// without font packages still lays text out. Faces are rasterised once per process into one
// glyph atlas; measuring needs no window or GPU. Sizes are in whatever unit the caller uses
// (canvas units for layout, pixels for drawing): metrics scale linearly with the size.
//
// Faces are chosen by CSS weight: up to 450 regular, up to 550 medium, up to 650 semi-bold,
// above that bold.

#include <string>
#include <string_view>

namespace engine {

// One loaded face; `handle` is the backend's font object (borrowed, lives for the process).
struct FontFace {
    int weight = 400;
    void* handle = nullptr;
    std::string source;  // the font file, or "built-in"
};

class UiFont {
public:
    // The face closest to `weight` (loads the atlas on first use).
    static const FontFace& Face(int weight);
    // Horizontal advance of one code point at `size`.
    static float Advance(const FontFace& face, char32_t codepoint, float size);
    // Width of a UTF-8 text on one line.
    static float MeasureWidth(const FontFace& face, std::string_view utf8, float size);
    // Distance between baselines of consecutive lines at `size`, before line spacing.
    static float LineHeight(float size);
    // The backend's glyph atlas (borrowed).
    static void* Atlas();
};

// Decodes the code point starting at `i` and moves `i` past it (invalid bytes give U+FFFD).
char32_t NextCodepoint(std::string_view utf8, std::size_t& i);

}  // namespace engine
