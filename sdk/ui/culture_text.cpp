/*
 * Formats times and title-cases words by the process's locale. Both date functions go through
 * Format, which chooses between a fixed pattern and the locale's own.
 */
#include "sdk/ui/culture_text.hpp"

#include <cctype>
#include <clocale>
#include <cstring>
#include <ctime>

namespace vellacor::culture {
namespace {

// A null second argument makes setlocale report the current locale without changing it.
bool InvariantCulture() {
    const char* name = std::setlocale(LC_TIME, nullptr);
    return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
}

std::string Format(DateTime value, const char* invariantPattern, const char* localePattern) {
    // Rounds towards the past, also before 1970: -0.5 seconds becomes -1, not 0.
    auto seconds = std::chrono::floor<std::chrono::seconds>(value).time_since_epoch().count();
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char text[128];
    // strftime returns 0 when the text does not fit, which gives an empty string.
    std::size_t length =
        std::strftime(text, sizeof text, InvariantCulture() ? invariantPattern : localePattern, &local);
    return std::string(text, length);
}

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

std::string GeneralDateTime(DateTime value) { return Format(value, "%m/%d/%Y %H:%M:%S", "%x %X"); }

std::string ShortDate(DateTime value) { return Format(value, "%m/%d/%Y", "%x"); }

// Works word by word and leaves the blanks untouched: "hELLO  NASA" becomes "Hello  NASA".
std::string TitleCase(std::string_view text) {
    std::string result(text);
    std::size_t i = 0;
    while (i < result.size()) {
        while (i < result.size() && IsBlankChar(result[i])) ++i;
        std::size_t end = i;
        while (end < result.size() && !IsBlankChar(result[end])) ++end;
        bool hasLower = false;
        for (std::size_t k = i; k < end; ++k) hasLower |= std::islower(static_cast<unsigned char>(result[k])) != 0;
        if (hasLower) {
            bool first = true;
            for (std::size_t k = i; k < end; ++k) {
                auto c = static_cast<unsigned char>(result[k]);
                // Digits and signs do not count as the first letter, so "3d" becomes "3D".
                if (!std::isalpha(c)) continue;
                result[k] = static_cast<char>(first ? std::toupper(c) : std::tolower(c));
                first = false;
            }
        }
        i = end;
    }
    return result;
}

}  // namespace vellacor::culture
