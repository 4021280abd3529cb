#pragma once
// The few text helpers every layer needs: white space by Unicode's White_Space property (so a
// prompt or key of ideographic or no-break spaces counts as blank), ASCII letter case, and the
// message of a caught exception.

#include <exception>
#include <string>
#include <string_view>

#include "engine/async/unhandled_error.hpp"  // ErrorMessage(std::exception_ptr), one layer down

namespace engine {

// True for the White_Space code points: TAB..CR, space, U+0085, U+00A0, U+1680, U+2000..U+200A,
// U+2028, U+2029, U+202F, U+205F and U+3000.
bool IsWhiteSpace(char32_t codePoint);
// True for an empty UTF-8 text or one made only of white space.
bool IsBlank(std::string_view utf8);
// The UTF-8 text without leading and trailing white space. Bytes that are not valid UTF-8 are
// kept as they are.
std::string_view Trim(std::string_view utf8);

// ASCII letters lowered; every other byte kept.
std::string Lower(std::string_view text);
// Equal when ASCII letter case is ignored (HTTP header names, enumeration names).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The message of the exception being handled (inside a catch block): its what(), or
// "unknown error" for one not derived from std::exception.
inline std::string ErrorMessage() { return ErrorMessage(std::current_exception()); }

}  // namespace engine
