#include "apps/vellacor/plain_text.hpp"

#include <array>
#include <string>

namespace vellacor::cli {

std::string WithoutMarkup(std::string_view text) {
    // Tags are dropped from the first line only; the rest, such as a JSON dump, is appended
    // unchanged. Without a line break the whole text is the first line.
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
            // The tag ends at the next ">" on this line; an unclosed "<color=" is copied as
            // ordinary text.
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

constexpr char kHex[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at the start of `text` (1 to 4), or 0 when its
// first byte starts none: a stray continuation byte, a lead byte without its continuations, an
// overlong form, a surrogate or a code point past U+10FFFF.
std::size_t Utf8Sequence(std::string_view text) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    }
    return length;
}

void AppendHex(std::string& out, std::string_view prefix, unsigned char code) {
    out += prefix;
    out += kHex[code >> 4];
    out += kHex[code & 15];
}

std::string Escaped(std::string_view text, bool keepLayout) {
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
            AppendHex(out, "\\x", c);
            continue;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
            continue;
        }
        const std::size_t length = Utf8Sequence(text.substr(i));
        if (length == 0) {
            // A byte that is no UTF-8: a terminal in an 8-bit mode reads 0x9B as CSI (ESC [).
            AppendHex(out, "\\x", c);
        } else if (c == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            // A C1 control in UTF-8 (the CSI U+009B, among others, works like ESC [).
            AppendHex(out, "\\u00", static_cast<unsigned char>(text[i + 1]));
            ++i;
        } else {
            out.append(text.substr(i, length));
            i += length - 1;
        }
    }
    return out;
}

}  // namespace

std::string Printable(std::string_view text) { return Escaped(text, false); }

std::string PrintableLines(std::string_view text) { return Escaped(text, true); }


namespace {
template <class Json>
std::string JsonTextOf(const Json& json) {
    // Bytes that are no UTF-8 become U+FFFD; DEL and the C1 controls, which JSON lets stand
    // unescaped, are written as \u escapes (the same characters, read back by any parser).
    const std::string text = json.dump(2, ' ', false, Json::error_handler_t::replace);
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0x7F) {
            out += "\\u007f";
        } else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            AppendHex(out, "\\u00", static_cast<unsigned char>(text[++i]));
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}
}  // namespace

std::string JsonText(const nlohmann::json& json) { return JsonTextOf(json); }

std::string JsonText(const nlohmann::ordered_json& json) { return JsonTextOf(json); }

}  // namespace vellacor::cli
