#pragma once
// Breaks rich text into lines: word wrapping at spaces (a word longer than the line breaks
// between letters), hard breaks at '\n', and the position of every styled span. Positions are in
// the caller's unit, x from the line's left edge and y downwards from the top of the block.

#include <cstddef>
#include <vector>

#include "engine/ui/rich_text.hpp"

namespace engine {

enum class TextAlignment {
    TopLeft, Top, TopRight,
    Left, Center, Right,
    BottomLeft, Bottom, BottomRight,
};

// A piece of one run on one line.
struct TextSpan {
    int run = 0;
    std::size_t begin = 0, end = 0;  // byte range in the run's text
    float x = 0;
    float width = 0;
};

struct TextLine {
    std::vector<TextSpan> spans;
    float width = 0;  // without trailing spaces
    float top = 0;
};

struct TextLayout {
    std::vector<TextLine> lines;
    float width = 0;   // the widest line
    float height = 0;  // lines times the line height
    float lineHeight = 0;
};

// `wrapWidth` <= 0: no wrapping. `baseWeight` is the weight of runs that set none.
TextLayout LayoutText(const RichText& text, float fontSize, int baseWeight, float wrapWidth,
                      float lineSpacing = 1.0f);

// The weight a run is drawn with.
int RunWeight(const RichTextRun& run, int baseWeight);

}  // namespace engine
