#pragma once
// URL escaping of the Skybox protocol, over the UTF-8 bytes of a text. Both forms escape every
// byte below 0x20 or above 0x7E and each of  @ & ; : < > = ? " ' / \ ! # % + $ , { } | ^ [ ] `
// as "%" and two lower-case hex digits; other bytes pass unchanged. They differ only in the space.

#include <string>
#include <string_view>

namespace engine {

// For addresses (query keys and values): a space becomes "+".
std::string EscapeUrl(std::string_view text);
// For URL-encoded form bodies: a space becomes "%20".
std::string EscapeForm(std::string_view text);
// The inverse of EscapeUrl: "%" and two hex digits (either case) become that byte and "+" becomes
// a space. A "%" not followed by two hex digits is kept as it is, so any text decodes.
std::string UnescapeUrl(std::string_view text);
// Percent escapes only, "+" kept: for the path of an address, where "+" is a plain character.
std::string UnescapePercent(std::string_view text);

}  // namespace engine
