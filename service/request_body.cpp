/*
 * Fills a request's files, body and params from the library's content reader while counting bytes
 * against the caller's limit. Two helpers measure how deeply JSON text nests, without building a
 * tree, and put a byte count into words. The three functions share no state.
 */
#include "service/request_body.hpp"

namespace service {

BodyRead ReadRequestBody(httplib::Request& request, const httplib::ContentReader& reader, std::size_t limit) {
    // Past the limit the rest is read and dropped rather than left unread, so that the client,
    // still sending, gets the refusal instead of a reset connection. (The library's own payload
    // limit bounds how much is dropped.)
    std::size_t total = 0;
    // A declared length over the limit sets the refusal before the first byte, so nothing is
    // stored; a body without the header is caught by the running count.
    bool tooLarge = request.has_header("Content-Length") &&
                    request.get_header_value<std::uint64_t>("Content-Length") > static_cast<std::uint64_t>(limit);
    auto within = [&](std::size_t more) {
        total += more;
        if (total > limit) tooLarge = true;
        return !tooLarge;
    };
    bool complete = false;
    if (request.is_multipart_form_data()) {
        httplib::MultipartFormData* part = nullptr;
        complete = reader(
            [&](const httplib::MultipartFormData& header) {
                // Names count towards the limit, so many empty parts add up too. The multimap
                // keeps repeated names apart and its nodes stay put, so the pointer holds while
                // later parts arrive; null drops the content.
                part = within(header.name.size() + header.filename.size())
                           ? &request.files.emplace(header.name, header)->second
                           : nullptr;
                return true;
            },
            [&](const char* data, std::size_t length) {
                if (within(length) && part) part->content.append(data, length);
                return true;
            });
    } else {
        complete = reader([&](const char* data, std::size_t length) {
            if (within(length)) request.body.append(data, length);
            return true;
        });
        const auto type = request.get_header_value("Content-Type");
        if (complete && !tooLarge && type.find("application/x-www-form-urlencoded") == 0) {
            httplib::detail::parse_query_text(request.body, request.params);
        }
    }
    // Size is checked first, so an oversized body that was also cut short is TooLarge.
    if (tooLarge) return BodyRead::TooLarge;
    return complete ? BodyRead::Complete : BodyRead::Malformed;
}

std::size_t JsonNestingDepth(std::string_view json, std::size_t stopAt) {
    std::size_t depth = 0;
    std::size_t deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : json) {
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > deepest) deepest = depth;
            // With stopAt 2, "[[[" returns 3 at the third bracket.
            if (deepest > stopAt) return stopAt + 1;
        } else if ((c == ']' || c == '}') && depth > 0) {
            // The test for depth > 0 keeps a stray closing bracket from wrapping the unsigned
            // count.
            --depth;
        }
    }
    return deepest;
}

std::string DescribeSize(std::size_t bytes) {
    constexpr std::size_t kKiB = 1024;
    // Units are used for exact multiples, so no limit is rounded: 1536 stays "1536 bytes".
    if (bytes >= kKiB * kKiB && bytes % (kKiB * kKiB) == 0) return std::to_string(bytes / (kKiB * kKiB)) + " MiB";
    if (bytes >= kKiB && bytes % kKiB == 0) return std::to_string(bytes / kKiB) + " KiB";
    return std::to_string(bytes) + " bytes";
}

}  // namespace service
