#pragma once
// POST bodies as the service reads them: through the HTTP library's content reader, so that each
// route decides how large its body may be (the library's own reading refuses URL-encoded forms
// over 8 KiB and would report them as too large for the 32 MiB limit), and refusals say what is
// true. Also the nesting guard for JSON bodies, which would otherwise let a small body of
// brackets build a huge document tree.

#include <cstddef>
#include <string>
#include <string_view>

#include <httplib.h>

namespace service {

enum class BodyRead { Complete, TooLarge, Malformed };

// Reads the body of `request` into it: multipart parts into `files`, anything else into `body`,
// and URL-encoded fields into `params` (beside the query's). Stops reading as soon as the body
// passes `limit` bytes (TooLarge); a multipart body that does not parse, or a body cut short,
// is Malformed.
BodyRead ReadRequestBody(httplib::Request& request, const httplib::ContentReader& reader, std::size_t limit);

// The deepest nesting of arrays and objects in `json` (brackets inside strings do not count),
// or `stopAt` + 1 once it goes deeper than `stopAt`; the scan stops there.
std::size_t JsonNestingDepth(std::string_view json, std::size_t stopAt);

// "512 bytes", "16 KiB", "32 MiB": a limit as a refusal names it.
std::string DescribeSize(std::size_t bytes);

}  // namespace service
