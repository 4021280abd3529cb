#pragma once
// Text rules for prompts: UTF-8 checking, lengths in UTF-16 code units (the unit style limits
// are given in), titles, and the deterministic richer rewrite behind "enhance_prompt".

#include <optional>
#include <string>
#include <string_view>

namespace service {

// The length in UTF-16 code units, or nothing when `text` is not valid UTF-8.
std::optional<std::size_t> Utf16Length(std::string_view text);
// A short title: the first words of the prompt, capitalised, at most about 48 characters.
std::string MakeTitle(std::string_view prompt);
// The same prompt with scene, light and detail phrases chosen from its own words; the same
// prompt always gives the same rewrite, and every original word is kept.
std::string EnhancePrompt(std::string_view prompt);

}  // namespace service
