#pragma once
// The framing checks a request head passes before the HTTP library reads it. The library is
// lenient where leniency lets two parties read one message differently: it skips a header line
// that ends in a bare LF, lets the first of two disagreeing Content-Length headers win, reads
// "12abc" as 12 and cuts a value at a NUL. Behind a proxy that reads the same bytes another way,
// each is a way to hide one request inside another, so such heads are refused whole.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace service {

// How a head that passes frames its body.
struct RequestFraming {
    std::uint64_t contentLength = 0;  // 0 when there is no body or it is chunked
    bool chunked = false;
};

// Why a head was refused: the status to answer and the text of the error.
struct HeadRefusal {
    int status;
    std::string message;
};

// Checks `head`, the bytes from the request line up to and including the blank line that ends
// the head. Lines must end in CR LF; the request line is three parts without control characters;
// every field is a token name, a colon and a value of visible characters, spaces and tabs (no
// folding); Content-Length is digits, and repeated only with the same value; Transfer-Encoding
// is "chunked" alone and never beside a Content-Length.
std::optional<HeadRefusal> CheckRequestHead(std::string_view head, RequestFraming& framing);

// Where the first bare LF (an LF without CR before it) or bare CR is in `bytes`, if anywhere.
std::optional<std::size_t> FindBareLineEnd(std::string_view bytes);

}  // namespace service
