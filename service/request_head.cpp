/*
 * Tests a request head in a fixed order and returns at the first failure: line ends, then the
 * split into lines, the request line, each header, and last how the length headers go together.
 * Later steps lean on the earlier ones, since the lines can be cut at CR LF because no bare CR or
 * LF is left between them. The lines, names and values are views into the caller's bytes, and a
 * refusal copies what it quotes. `framing` is filled in only when the whole head passes.
 */
#include "service/request_head.hpp"

#include <charconv>
#include <vector>

namespace service {
namespace {

// RFC 9110 token characters, as header names are made of.
bool IsTokenChar(unsigned char c) {
    if (c >= '0' && c <= '9') return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// Visible characters, obs-text, spaces and tabs: what a field value may hold.
bool IsValueChar(unsigned char c) { return c == '\t' || (c >= 0x20 && c != 0x7F); }

// Setting bit 0x20 folds 'A' onto 'a' but also CR onto '-', so a name goes through IsTokenChar
// before it is compared here.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if ((static_cast<unsigned char>(a[i]) | 0x20) != (static_cast<unsigned char>(b[i]) | 0x20)) return false;
    }
    return true;
}

std::string_view TrimSpaces(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// A header name as a refusal quotes it: printable and short.
std::string Quote(std::string_view text) {
    std::string out;
    for (unsigned char c : text.substr(0, 64)) out += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
    return "\"" + out + (text.size() > 64 ? "...\"" : "\"");
}

HeadRefusal Malformed(const std::string& why) { return {400, "The request head is malformed: " + why + "."}; }

}  // namespace

std::optional<std::size_t> FindBareLineEnd(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return i;
        // A CR at the very end is not reported, since the byte after it is not there to judge;
        // CheckRequestHead refuses it for the missing CR LF.
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] != '\n') return i;
    }
    return std::nullopt;
}

std::optional<HeadRefusal> CheckRequestHead(std::string_view head, RequestFraming& framing) {
    framing = {};
    if (FindBareLineEnd(head)) return Malformed("a line ends in a bare LF or CR (lines end in CR LF)");
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < head.size();) {
        const auto end = head.find("\r\n", start);
        if (end == std::string_view::npos) return Malformed("the last line does not end in CR LF");
        lines.push_back(head.substr(start, end - start));
        start = end + 2;
    }
    // "GET / HTTP/1.1" and its blank line split into two entries, the second empty, which is the
    // least that passes.
    if (lines.size() < 2 || !lines.back().empty()) return Malformed("it does not end in a blank line");
    lines.pop_back();

    const auto requestLine = lines.front();
    int spaces = 0;
    for (unsigned char c : requestLine) {
        if (c == ' ') ++spaces;
        if (c < 0x20 || c == 0x7F) return Malformed("the request line holds a control character");
    }
    // With an empty target the two spaces stand side by side: the count is right, and the search
    // for a double space refuses it.
    if (spaces != 2 || requestLine.find("  ") != std::string_view::npos) {
        return Malformed("the request line is not a method, a target and a version apart by single spaces");
    }

    // Optional rather than 0, so that "Content-Length: 0" beside Transfer-Encoding still counts as
    // both.
    std::optional<std::uint64_t> length;
    bool hasTransferEncoding = false;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto line = lines[i];
        if (line.front() == ' ' || line.front() == '\t') return Malformed("a header line is folded onto the one before");
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return Malformed("the header line " + Quote(line) + " has no colon");
        // The name is not trimmed, so a space before the colon, as in "Content-Length : 5", fails
        // the token test.
        const auto name = line.substr(0, colon);
        if (name.empty()) return Malformed("a header line has no name");
        for (unsigned char c : name) {
            if (!IsTokenChar(c)) return Malformed("the header name " + Quote(name) + " is not a token");
        }
        const auto value = TrimSpaces(line.substr(colon + 1));
        for (unsigned char c : value) {
            if (!IsValueChar(c)) return Malformed("the header " + Quote(name) + " holds a control character");
        }
        if (EqualsNoCase(name, "Content-Length")) {
            std::uint64_t parsed = 0;
            const auto* last = value.data() + value.size();
            auto [ptr, error] = std::from_chars(value.data(), last, parsed);
            // `from_chars` stops at the first character that is no digit, so "12abc" leaves `ptr`
            // short of `last`, and a number past 64 bits sets `error`. Emptiness is tested before
            // `front()`, which needs a character.
            if (value.empty() || value.front() < '0' || value.front() > '9' || error != std::errc() || ptr != last) {
                return Malformed("Content-Length " + Quote(value) + " is not a number of bytes");
            }
            // Values are compared, not texts: "5" and "005" agree.
            if (length && *length != parsed) return Malformed("it has Content-Length headers that disagree");
            length = parsed;
        } else if (EqualsNoCase(name, "Transfer-Encoding")) {
            if (hasTransferEncoding) return Malformed("it has more than one Transfer-Encoding header");
            hasTransferEncoding = true;
            if (!EqualsNoCase(value, "chunked")) {
                return HeadRefusal{501, "Transfer-Encoding " + Quote(value) +
                                            " is not supported: send the body chunked or with a Content-Length."};
            }
        }
    }
    if (length && hasTransferEncoding) return Malformed("it has both Content-Length and Transfer-Encoding");
    framing.contentLength = length.value_or(0);
    framing.chunked = hasTransferEncoding;
    return std::nullopt;
}

}  // namespace service
