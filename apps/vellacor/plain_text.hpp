#pragma once
// Log lines and response dumps carry rich-text markup (<b>, <color="#00FFFF">) for consoles that
// show it; a terminal shows it as noise. Only the first line is cleaned: the JSON below it is data
// and keeps every character.

#include <string>
#include <string_view>

namespace vellacor::cli {

// `text` with the tags <b>, </b>, <i>, </i>, <color=...> and </color> removed from its first line.
std::string WithoutMarkup(std::string_view text);

}  // namespace vellacor::cli
