/*
 * Walks the runs in order, splits each into hard breaks, stretches of spaces and words, and places
 * the pieces at a running x on the last line. Once all are placed, Run assigns the line tops and
 * takes the widest line as the block's width. Words are measured within one run, so a word whose
 * style changes midway can wrap at that change.
 */
#include "engine/ui/text_layout.hpp"

#include <algorithm>

#include "engine/ui/ui_font.hpp"

namespace engine {
namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

class Breaker {
public:
    // Keeps a reference to the text, which must outlive the breaker. The first line is added here,
    // so Line() always has one to return and empty text still takes up one line's height.
    Breaker(const RichText& text, float size, int baseWeight, float wrap)
        : text_(text), size_(size), baseWeight_(baseWeight), wrap_(wrap) {
        layout_.lines.emplace_back();
    }

    TextLayout Run(float lineSpacing) {
        for (std::size_t r = 0; r < text_.runs.size(); ++r) BreakRun(int(r));
        layout_.lineHeight = UiFont::LineHeight(size_) * lineSpacing;
        for (std::size_t k = 0; k < layout_.lines.size(); ++k) {
            layout_.lines[k].top = float(k) * layout_.lineHeight;
            layout_.width = std::max(layout_.width, layout_.lines[k].width);
        }
        layout_.height = float(layout_.lines.size()) * layout_.lineHeight;
        // Moves the result out, so a breaker can run only once.
        return std::move(layout_);
    }

private:
    void BreakRun(int r) {
        const RichTextRun& run = text_.runs[std::size_t(r)];
        const FontFace& face = UiFont::Face(RunWeight(run, baseWeight_));
        const std::string& s = run.text;
        std::size_t i = 0;
        while (i < s.size()) {
            if (s[i] == '\n') {
                NewLine();
                ++i;
                continue;
            }
            std::size_t j = i;
            bool space = IsSpace(s[i]);
            while (j < s.size() && s[j] != '\n' && IsSpace(s[j]) == space) ++j;
            // Spaces are placed without a width check and may hang past the wrap width; it is the
            // next word that wraps.
            if (space) {
                // Spaces at the start of a wrapped line are dropped; elsewhere they count.
                if (!(wrappedLine_ && Line().spans.empty()))
                    Place(r, i, j, UiFont::MeasureWidth(face, std::string_view(s).substr(i, j - i), size_), true);
            } else {
                PlaceWord(r, face, i, j);
            }
            i = j;
        }
    }

    void PlaceWord(int r, const FontFace& face, std::size_t begin, std::size_t end) {
        std::string_view s = text_.runs[std::size_t(r)].text;
        float width = UiFont::MeasureWidth(face, s.substr(begin, end - begin), size_);
        // At x 0 a wrap would only leave an empty line above a word that is too wide anyway.
        if (wrap_ > 0 && x_ + width > wrap_ && x_ > 0) Wrap();
        if (wrap_ <= 0 || width <= wrap_) {
            Place(r, begin, end, width, false);
            return;
        }
        // A word wider than the line: as many letters per line as fit (at least one).
        std::size_t i = begin;
        // Each pass fills one line: with a wrap width of 100 and letters 30 wide, three fit and
        // the fourth starts the next line.
        while (i < end) {
            std::size_t start = i;
            float w = 0;
            while (i < end) {
                std::size_t next = i;
                float advance = UiFont::Advance(face, NextCodepoint(s, next), size_);
                // The first letter is taken even if it is too wide, or the loop would never
                // advance. Stepping by code point keeps multi-byte characters whole.
                if (i > start && x_ + w + advance > wrap_) break;
                w += advance;
                i = next;
            }
            Place(r, start, i, w, false);
            if (i < end) Wrap();
        }
    }

    void Place(int r, std::size_t begin, std::size_t end, float width, bool space) {
        TextLine& line = Line();
        // Pieces that continue the same run byte for byte extend the last span, so "one two" in
        // one style on one line is a single span.
        if (!line.spans.empty() && line.spans.back().run == r && line.spans.back().end == begin) {
            line.spans.back().end = end;
            line.spans.back().width += width;
        } else {
            line.spans.push_back({r, begin, end, x_, width});
        }
        x_ += width;
        // Spaces advance x but not the line's width: a word of 20 followed by a space of 5 leaves
        // the width at 20, and the next word, if it fits, starts at 25.
        if (!space) line.width = x_;
    }

    void Wrap() {
        layout_.lines.emplace_back();
        x_ = 0;
        // Marks a soft break, after which leading spaces are dropped; NewLine clears it, so
        // indentation after '\n' is kept.
        wrappedLine_ = true;
    }
    void NewLine() {
        layout_.lines.emplace_back();
        x_ = 0;
        wrappedLine_ = false;
    }
    TextLine& Line() { return layout_.lines.back(); }

    const RichText& text_;
    float size_;
    int baseWeight_;
    float wrap_;
    float x_ = 0;
    bool wrappedLine_ = false;
    TextLayout layout_;
};

}  // namespace

int RunWeight(const RichTextRun& run, int baseWeight) {
    int weight = run.weight > 0 ? run.weight : baseWeight;
    // Bold raises the weight to at least 700: 400 becomes 700, while 900 stays.
    return run.bold ? std::max(weight, 700) : weight;
}

TextLayout LayoutText(const RichText& text, float fontSize, int baseWeight, float wrapWidth,
                      float lineSpacing) {
    return Breaker(text, fontSize, baseWeight, wrapWidth).Run(lineSpacing);
}

}  // namespace engine
