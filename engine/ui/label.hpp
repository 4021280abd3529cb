#pragma once
// A text label with rich-text markup (see rich_text.hpp): bold, colour, weight and links, word
// wrapping, nine alignments and a preferred size for the layout system. Sizes are canvas units;
// the text is drawn at the canvas scale. The preferred width is the widest line without wrapping;
// the preferred height is the height at the label's current width (wrapped when wrapping is on).
// An empty text prefers a size of 0 by 0.

#include <optional>
#include <string>
#include <string_view>

#include "engine/ui/graphic.hpp"
#include "engine/ui/layout_element_interface.hpp"
#include "engine/ui/rich_text.hpp"
#include "engine/ui/text_layout.hpp"

namespace engine {

class Label : public Graphic, public ILayoutElement {
public:
    const std::string& Text() const { return text_; }
    void SetText(std::string text);
    float FontSize() const { return fontSize_; }
    void SetFontSize(float size) { fontSize_ = size; }
    int FontWeight() const { return fontWeight_; }
    void SetFontWeight(int weight) { fontWeight_ = weight; }
    TextAlignment Alignment() const { return alignment_; }
    void SetAlignment(TextAlignment alignment) { alignment_ = alignment; }
    bool WordWrapping() const { return wordWrapping_; }
    void SetWordWrapping(bool wrap) { wordWrapping_ = wrap; }
    bool RichTextEnabled() const { return richText_; }
    void SetRichTextEnabled(bool enabled);
    float LineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float spacing) { lineSpacing_ = spacing; }

    // The text as parsed (the markup itself when rich text is off).
    const RichText& Parsed() const;
    // The visible text without markup.
    std::string ParsedText() const { return Parsed().PlainText(); }
    const std::vector<RichTextLink>& Links() const { return Parsed().links; }

    // The preferred size that `text` would have in this label with the given width (width <= 0:
    // unbounded).
    glm::vec2 GetPreferredValues(std::string_view text, float width) const;
    // The lines at the label's current width.
    const TextLayout& CurrentLayout() const;

    // The index in Links() of the link under a screen point, or -1.
    int FindIntersectingLink(glm::vec2 screenPoint) const;
    // The identifier of the link under a screen point.
    std::optional<std::string> LinkIdAt(glm::vec2 screenPoint) const;

    float PreferredWidth() const override;
    float PreferredHeight() const override;

    void Draw(UiPainter& painter, const GraphicDrawContext& context) const override;

private:
    const TextLayout& LayoutFor(float width) const;
    // The top-left corner of line `line` relative to the rectangle's top-left (canvas units, y down).
    glm::vec2 LineOrigin(const TextLayout& layout, const TextLine& line, float rectWidth, float rectHeight) const;

    std::string text_;
    float fontSize_ = 18;
    int fontWeight_ = 400;
    TextAlignment alignment_ = TextAlignment::TopLeft;
    bool wordWrapping_ = true;
    bool richText_ = true;
    float lineSpacing_ = 1.0f;

    mutable std::optional<RichText> parsed_;
    struct CachedLayout {
        float width = -1, size = 0, spacing = 0;
        int weight = 0;
        bool wrap = false;
        bool valid = false;
        TextLayout layout;
    };
    mutable CachedLayout wrapped_, unwrapped_;
};

}  // namespace engine
