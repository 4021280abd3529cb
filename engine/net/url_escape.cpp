/*
 * Percent-encodes and decodes text one byte at a time, without any shared state. The public
 * functions pick between one escaping and one unescaping loop and settle how a space or a plus is
 * treated.
 */
#include "engine/net/url_escape.hpp"

#include <string_view>

namespace engine {
namespace {
constexpr std::string_view kEscaped = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";
constexpr char kHex[] = "0123456789abcdef";

std::string Escape(std::string_view text, std::string_view space) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        // Unsigned, since a negative char would index outside kHex: byte 0xC3 gives 12 and 3, so
        // "%c3".
        auto byte = static_cast<unsigned char>(c);
        if (byte == ' ') {
            out += space;
        } else if (byte < 0x20 || byte > 0x7E || kEscaped.find(c) != std::string_view::npos) {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string Unescape(std::string_view text, bool plusAsSpace) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '+' && plusAsSpace) {
            // An escape cut off by the end, as in "ab%4", fails the bounds test and is copied.
            // "%2B" gives 2 * 16 + 11 = 43, a plus, which is not examined again.
            out += ' ';
        } else if (c == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 &&
                   HexValue(text[i + 2]) >= 0) {
            out += static_cast<char>(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace

std::string EscapeUrl(std::string_view text) { return Escape(text, "+"); }

std::string EscapeForm(std::string_view text) { return Escape(text, "%20"); }

std::string UnescapeUrl(std::string_view text) { return Unescape(text, true); }

std::string UnescapePercent(std::string_view text) { return Unescape(text, false); }

}  // namespace engine
