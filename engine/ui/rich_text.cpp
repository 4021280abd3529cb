/*
 * Turns markup into runs of equally styled text plus a list of links, and reads colours written as
 * names or hex digits. The parser scans from left to right with a stack of open tags; each stretch
 * of text takes its style from the stack as it stands at that point. A tag that is unknown or
 * malformed stays in the output as ordinary text, so parsing has no failure result. Tags left open
 * at the end simply apply to the rest of the text.
 */
#include "engine/ui/rich_text.hpp"

#include <array>
#include <cctype>
#include <charconv>
#include <utility>

#include "engine/core/string_utils.hpp"

namespace engine {
namespace {

struct NamedColor {
    std::string_view name;
    Color color;
};

// Splits 0xRRGGBB into opaque channels: 0xFF8000 gives 1, 128 / 255 (about 0.5) and 0.
constexpr Color Hex(unsigned rgb) {
    return {float((rgb >> 16) & 0xFF) / 255.0f, float((rgb >> 8) & 0xFF) / 255.0f,
            float(rgb & 0xFF) / 255.0f, 1.0f};
}

constexpr std::array kNamedColors = {
    NamedColor{"white", Hex(0xFFFFFF)},  NamedColor{"black", Hex(0x000000)},
    NamedColor{"red", Hex(0xFF0000)},    NamedColor{"green", Hex(0x00FF00)},
    NamedColor{"blue", Hex(0x0000FF)},   NamedColor{"yellow", Hex(0xFFFF00)},
    NamedColor{"orange", Hex(0xFF8000)}, NamedColor{"purple", Hex(0xA020F0)},
    NamedColor{"grey", Hex(0x808080)},   NamedColor{"gray", Hex(0x808080)},
    NamedColor{"cyan", Hex(0x00FFFF)},   NamedColor{"magenta", Hex(0xFF00FF)},
    NamedColor{"lightblue", Hex(0xADD8E6)}, NamedColor{"brown", Hex(0xA52A2A)},
};

// A value after '=': quoted ("x" or 'x') or bare. Empty optional when malformed.
std::optional<std::string_view> Unquote(std::string_view value) {
    value = Trim(value);
    // The length check keeps a lone quote from matching itself as both ends; it falls through and
    // is refused below as a stray quote.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'')) {
        if (value.back() != value.front()) return std::nullopt;
        return value.substr(1, value.size() - 2);
    }
    if (value.find_first_of("\"'") != std::string_view::npos) return std::nullopt;
    return value;
}

enum class Tag { Bold, Color, Weight, Link };

// Only the field that belongs to the tag's kind is read; the others keep their defaults.
struct OpenTag {
    Tag tag;
    std::optional<Color> color;
    int weight = 0;
    int link = -1;
};

class Parser {
public:
    RichText Parse(std::string_view markup) {
        std::size_t i = 0;
        while (i < markup.size()) {
            if (markup[i] == '<') {
                std::size_t close = markup.find('>', i + 1);
                // Apply changes the parser's state only when it accepts the tag, so a refused one
                // can be copied as text.
                if (close != std::string_view::npos && Apply(markup.substr(i + 1, close - i - 1))) {
                    i = close + 1;
                    continue;
                }
            }
            // Searching from i + 1 steps over a refused '<' and guarantees progress. In "a < b"
            // the text "a " is appended first, then "< b", and both end up in one run.
            std::size_t next = markup.find('<', i + 1);
            if (next == std::string_view::npos) next = markup.size();
            Append(markup.substr(i, next - i));
            i = next;
        }
        // Moves the result out, so a Parser serves for one call.
        return std::move(result_);
    }

private:
    // Applies one tag body; false when it is no tag of ours (the text is kept).
    bool Apply(std::string_view body) {
        if (!body.empty() && body.front() == '/') return Close(Lower(Trim(body.substr(1))));
        std::size_t eq = body.find('=');
        // Without '=' the position is npos and the whole body becomes the name.
        std::string name = Lower(Trim(body.substr(0, eq)));
        std::optional<std::string_view> value;
        if (eq != std::string_view::npos) {
            value = Unquote(body.substr(eq + 1));
            if (!value) return false;
        }
        OpenTag open{};
        // A value must be absent here and present for the other tags, so "b=1" and a bare "color"
        // both stay text.
        if (name == "b" && !value) {
            open.tag = Tag::Bold;
        } else if (name == "color" && value) {
            open.color = ParseHtmlColor(*value);
            if (!open.color) return false;
            open.tag = Tag::Color;
        } else if (name == "font-weight" && value) {
            int weight = 0;
            auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), weight);
            // The number must fill the whole value: "700px" stops at the 'p' and is refused, as is
            // an empty value.
            if (error != std::errc() || end != value->data() + value->size() || weight < 1 || weight > 1000)
                return false;
            open.tag = Tag::Weight;
            open.weight = weight;
        } else if (name == "link" && value) {
            open.tag = Tag::Link;
            // The index is taken before the entry is added, so it points at the new link. The
            // entry exists from the opening tag on, even if no text follows.
            open.link = int(result_.links.size());
            result_.links.push_back({std::string(*value), ""});
        } else {
            return false;
        }
        stack_.push_back(open);
        return true;
    }

    bool Close(const std::string& name) {
        Tag tag;
        if (name == "b") tag = Tag::Bold;
        else if (name == "color") tag = Tag::Color;
        else if (name == "font-weight") tag = Tag::Weight;
        else if (name == "link") tag = Tag::Link;
        else return false;
        // Closes the innermost open tag of this kind, whatever was opened after it: after
        // "<b><color=red>x</b>" the colour stays in force without the bold.
        for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
            if (it->tag == tag) {
                // A reverse iterator's base is one past its element, so the step forward is needed
                // to erase the element itself.
                stack_.erase(std::next(it).base());
                break;
            }
        }
        // A known closing tag with nothing to close still counts as applied and vanishes from the
        // text.
        return true;
    }

    void Append(std::string_view text) {
        if (text.empty()) return;
        RichTextRun style;
        // Runs from the outermost tag to the innermost, so an inner colour, weight or link
        // replaces the outer one.
        for (const OpenTag& open : stack_) {
            switch (open.tag) {
                case Tag::Bold: style.bold = true; break;
                case Tag::Color: style.color = open.color; break;
                case Tag::Weight: style.weight = open.weight; break;
                case Tag::Link: style.link = open.link; break;
            }
        }
        // Only the innermost link collects the text; an outer link around it does not get it.
        if (style.link >= 0) result_.links[std::size_t(style.link)].text += text;
        if (!result_.runs.empty()) {
            RichTextRun& last = result_.runs.back();
            // Joins neighbours of equal style, so "<b>x</b><b>y</b>" becomes one bold run "xy".
            // Two links side by side stay apart because their indices differ.
            if (last.bold == style.bold && last.color == style.color && last.weight == style.weight &&
                last.link == style.link) {
                last.text += text;
                return;
            }
        }
        style.text = std::string(text);
        result_.runs.push_back(std::move(style));
    }

    RichText result_;
    std::vector<OpenTag> stack_;
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string RichText::PlainText() const {
    std::string text;
    for (const auto& run : runs) text += run.text;
    return text;
}

RichText ParseRichText(std::string_view markup) { return Parser().Parse(markup); }

// Markup characters are kept as they are in a single run of default style; empty text gives no
// runs at all.
RichText PlainRichText(std::string_view text) {
    RichText result;
    if (!text.empty()) {
        RichTextRun run;
        run.text = std::string(text);
        result.runs.push_back(std::move(run));
    }
    return result;
}

std::optional<Color> ParseHtmlColor(std::string_view text) {
    text = Trim(text);
    if (text.empty()) return std::nullopt;
    if (text.front() != '#') {
        std::string name = Lower(text);
        for (const auto& named : kNamedColors)
            if (named.name == name) return named.color;
        return std::nullopt;
    }
    std::string_view digits = text.substr(1);
    int values[8];
    // Looks at no more than eight digits, the size of the array; longer input is refused by its
    // length in the switch.
    for (std::size_t k = 0; k < digits.size() && k < 8; ++k) {
        values[k] = HexDigit(digits[k]);
        if (values[k] < 0) return std::nullopt;
    }
    auto channel = [&](int hi, int lo) { return float(values[hi] * 16 + values[lo]) / 255.0f; };
    switch (digits.size()) {
        case 3:
        case 4: {
            // One digit over 15 equals that digit doubled over 255: the 8 in "#f80" gives 8 / 15,
            // the same as 0x88 / 255.
            Color c{float(values[0]) / 15.0f, float(values[1]) / 15.0f, float(values[2]) / 15.0f, 1.0f};
            if (digits.size() == 4) c.a = float(values[3]) / 15.0f;
            return c;
        }
        case 6:
        case 8: {
            Color c{channel(0, 1), channel(2, 3), channel(4, 5), 1.0f};
            if (digits.size() == 8) c.a = channel(6, 7);
            return c;
        }
        default:
            return std::nullopt;
    }
}

}  // namespace engine
