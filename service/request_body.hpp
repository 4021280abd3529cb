#pragma once
// POST bodies as the service reads them: through the HTTP library's content reader, so that each
// route decides how large its body may be (the library's own reading refuses URL-encoded forms
// over 8 KiB and would report them as too large for the 32 MiB limit), and refusals say what is
// true. A form is parsed as it arrives and keeps only the fields its route reads, each within its
// own bound, so that a large form costs no more memory than those fields. Also the nesting guard
// for JSON bodies, which would otherwise let a small body of brackets build a huge document tree.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <httplib.h>

namespace service {

enum class BodyRead { Complete, TooLarge, FieldTooLarge, Malformed };

// The fields a route reads from a form, each with the most bytes it may hold (decoded).
using FormFields = std::vector<std::pair<std::string, std::size_t>>;

// What reading a body found.
struct BodyOutcome {
    BodyRead read = BodyRead::Complete;
    std::string field;        // FieldTooLarge: the field
    std::size_t fieldLimit = 0;
};

// Reads the body of `request` into it: multipart parts into `files`, anything else into `body`,
// and URL-encoded fields into `params` (beside the query's). With `form`, a form keeps only the
// named fields (the rest is read and dropped) and refuses one past its bound (FieldTooLarge);
// a body that is not a form is kept whole. Past `limit` bytes in all the rest is read and
// dropped (TooLarge); a multipart body that does not parse, or a body cut short, is Malformed.
BodyOutcome ReadRequestBody(httplib::Request& request, const httplib::ContentReader& reader, std::size_t limit,
                            const FormFields* form = nullptr);

// The deepest nesting of arrays and objects in `json` (brackets inside strings do not count),
// or `stopAt` + 1 once it goes deeper than `stopAt`; the scan stops there.
std::size_t JsonNestingDepth(std::string_view json, std::size_t stopAt);

// "512 bytes", "16 KiB", "32 MiB": a limit as a refusal names it.
std::string DescribeSize(std::size_t bytes);

}  // namespace service
