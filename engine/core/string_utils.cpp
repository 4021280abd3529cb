/*
 * Strips, tests and compares text. Trim peels one code point at a time off the front, then off the
 * back, and IsBlank asks whether anything is left. Each candidate is cut out by LeadingSpace or
 * TrailingSpace, decoded strictly and passed to IsWhiteSpace; malformed bytes decode to kInvalid,
 * which is not white space, so trimming stops at them. The case helpers work on single bytes and
 * need no decoding.
 */
#include "engine/core/string_utils.hpp"

#include <cstddef>

namespace engine {
namespace {

constexpr char32_t kInvalid = 0xFFFFFFFF;

// The code point of the UTF-8 sequence of `length` bytes at `bytes`, or kInvalid.
char32_t Decode(const unsigned char* bytes, std::size_t length) {
    const unsigned char lead = bytes[0];
    std::size_t need = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (need == 0 || need != length) return kInvalid;
    if (need == 1) return lead;
    // Keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E3 80 80
    // starts as 3, becomes 0xC0 and ends as 0x3000, the ideographic space.
    char32_t value = lead & (0x7F >> need);
    for (std::size_t i = 1; i < need; ++i) {
        if ((bytes[i] & 0xC0) != 0x80) return kInvalid;
        value = (value << 6) | (bytes[i] & 0x3F);
    }
    // Indexed by sequence length. C0 A0 would give 0x20, which is below 0x80, so it does not pass
    // for a space.
    static constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
    return value < kSmallest[need] ? kInvalid : value;  // an overlong form is not the character
}

std::size_t SequenceLength(unsigned char lead) {
    // A malformed lead byte counts as one byte here, and Decode then rejects it.
    return lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
}

// Bytes of the white space at the front of `text` (0 when it does not start with any).
std::size_t LeadingSpace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t length = SequenceLength(bytes[0]);
    // A sequence cut off by the end of the text must not reach Decode, which would read past the
    // view.
    if (length > text.size()) return 0;
    return IsWhiteSpace(Decode(bytes, length)) ? length : 0;
}

// Bytes of the white space at the back of `text`.
std::size_t TrailingSpace(std::string_view text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    // The text must not be empty, or this would wrap around; Trim checks that before each call.
    // The loop then steps back over at most three continuation bytes to find the lead byte.
    std::size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 && (bytes[start] & 0xC0) == 0x80) --start;
    const std::size_t length = text.size() - start;
    return IsWhiteSpace(Decode(bytes + start, length)) ? length : 0;
}

}  // namespace

bool IsWhiteSpace(char32_t c) {
    if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
    switch (c) {
        case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view Trim(std::string_view text) {
    while (!text.empty()) {
        const std::size_t space = LeadingSpace(text);
        if (space == 0) break;
        text.remove_prefix(space);
    }
    while (!text.empty()) {
        const std::size_t space = TrailingSpace(text);
        if (space == 0) break;
        text.remove_suffix(space);
    }
    return text;
}

bool IsBlank(std::string_view text) { return Trim(text).empty(); }

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        // Bytes of multi-byte UTF-8 characters lie outside A to Z, so they pass through unchanged.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

}  // namespace engine
