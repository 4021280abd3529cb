#include "apps/vellacor/plain_text.hpp"

#include <array>

namespace vellacor::cli {

std::string WithoutMarkup(std::string_view text) {
    const std::size_t firstLineEnd = std::min(text.find('\n'), text.size());
    std::string out;
    out.reserve(text.size());
    static constexpr std::array<std::string_view, 5> kTags{"<b>", "</b>", "<i>", "</i>", "</color>"};
    std::size_t i = 0;
    while (i < firstLineEnd) {
        std::string_view rest = text.substr(i, firstLineEnd - i);
        bool skipped = false;
        for (auto tag : kTags) {
            if (rest.starts_with(tag)) {
                i += tag.size();
                skipped = true;
                break;
            }
        }
        if (skipped) continue;
        if (rest.starts_with("<color=")) {
            if (auto close = rest.find('>'); close != std::string_view::npos) {
                i += close + 1;
                continue;
            }
        }
        out += text[i++];
    }
    out.append(text.substr(firstLineEnd));
    return out;
}

namespace {

std::string Escaped(std::string_view text, bool keepLayout) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (keepLayout && (c == '\\' || c == '\n' || c == '\t')) {
            out += static_cast<char>(c);
            continue;
        }
        switch (c) {
            case '\\': out += "\\\\"; continue;
            case '\n': out += "\\n"; continue;
            case '\r': out += "\\r"; continue;
            case '\t': out += "\\t"; continue;
            case '\a': out += "\\a"; continue;
            case 0x1B: out += "\\e"; continue;
            default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control in UTF-8 (the CSI U+009B, among others, works like ESC [).
            const auto code = static_cast<unsigned char>(text[++i]);
            out += "\\u00";
            out += kHex[code >> 4];
            out += kHex[code & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace

std::string Printable(std::string_view text) { return Escaped(text, false); }

std::string PrintableLines(std::string_view text) { return Escaped(text, true); }

}  // namespace vellacor::cli
