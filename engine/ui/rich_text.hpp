#pragma once
// Rich-text markup of labels: <b>, <color="#RRGGBB"> / <color=#RRGGBB> / <color="red">,
// <font-weight="500"> and <link="id">, each closed by its </tag>, nestable. Anything else that
// looks like a tag (unknown names, malformed values) stays in the text as written, so a stray
// "<" never swallows what follows. A closing tag with nothing open is dropped.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/color.hpp"

namespace engine {

// A stretch of text with one style.
struct RichTextRun {
    std::string text;
    bool bold = false;
    std::optional<Color> color;  // none: the label's colour
    int weight = 0;              // 0: the label's weight
    int link = -1;               // index into RichText::links, -1 outside links

    bool operator==(const RichTextRun&) const = default;
};

struct RichTextLink {
    std::string id;
    std::string text;  // the visible text inside the link

    bool operator==(const RichTextLink&) const = default;
};

struct RichText {
    std::vector<RichTextRun> runs;
    std::vector<RichTextLink> links;

    // The visible text, without markup.
    std::string PlainText() const;
};

RichText ParseRichText(std::string_view markup);
// The whole text as one plain run (labels with rich text turned off).
RichText PlainRichText(std::string_view text);

// "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a colour name ("white", "red", "green", "blue",
// "black", "yellow", "orange", "purple", "grey"/"gray", ...); none for anything else.
std::optional<Color> ParseHtmlColor(std::string_view text);

}  // namespace engine
