#pragma once
// Small text helpers of the service client: the MD5-based GUID that names cache entries, and the
// engine's blank test and trim, used wherever a text may be absent, empty or white space only.

#include <string>
#include <string_view>

#include "engine/core/string_utils.hpp"

namespace vellacor {

using engine::IsBlank;
using engine::Trim;

namespace StringExtensions {

// The GUID text of the MD5 digest of the text's UTF-8 bytes, in the little-endian GUID layout
// (digest bytes 3 2 1 0 - 5 4 - 7 6 - 8 9 - 10..15), lower-case: "abc" gives
// "98500190-d23c-b04f-d696-3f7d28e17f72".
std::string GenerateGuid(std::string_view text);

}  // namespace StringExtensions

}  // namespace vellacor
