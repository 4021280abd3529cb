#pragma once
// Dates and words as the device's culture writes them, for the history rows and the details
// popup. The culture is the process's LC_TIME locale; under the C (POSIX) locale the invariant
// culture's patterns apply: "MM/dd/yyyy HH:mm:ss" for the general pattern and "MM/dd/yyyy" for
// the short date. Times are shown in the device's time zone.

#include <string>
#include <string_view>

#include "sdk/skybox/json_serialization_options.hpp"

namespace vellacor::culture {

// The general date and time pattern ("G").
std::string GeneralDateTime(DateTime value);
// The short date pattern ("d").
std::string ShortDate(DateTime value);
// Every word's first letter raised and the rest lowered; a word written entirely in capitals
// stays as it is. Words are split at blanks; letters are Unicode letters ("été" → "Été").
std::string TitleCase(std::string_view text);

}  // namespace vellacor::culture
