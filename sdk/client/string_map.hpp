#pragma once
// The map of texts used for request headers, response headers and query parameters: it keeps the
// order in which pairs were added (that order goes on the wire), and setting an existing name
// replaces its value in place.

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/ordered_map.hpp>

namespace vellacor {

using StringMap = nlohmann::ordered_map<std::string, std::string>;

// The value of `name` compared without regard to ASCII letter case (HTTP header names), if any.
const std::string* FindIgnoreCase(const StringMap& map, std::string_view name);

}  // namespace vellacor
