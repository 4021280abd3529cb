/*
 * Turns dates and words into display text. Both date functions go through Format, which converts
 * the value to local time and lets the current LC_TIME locale choose between a fixed pattern and
 * the locale's own. TitleCase leaves that locale alone: it splits the text at blanks and reads
 * each word twice, first to look for a lower-case letter, then to write the result.
 */
#include "sdk/ui/culture_text.hpp"

#include <clocale>
#include <cstdint>
#include <cstring>
#include <ctime>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vellacor::culture {
namespace {

bool InvariantCulture() {
    // A null second argument only queries the locale; nothing is changed.
    const char* name = std::setlocale(LC_TIME, nullptr);
    // C.UTF-8 is the C locale with another character set: it keeps the invariant patterns too.
    return !name || std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0 || std::strncmp(name, "C.", 2) == 0;
}

std::string Format(DateTime value, const char* invariantPattern, const char* localePattern) {
    // Rounds down, also before 1970: half a second before the epoch becomes -1, where a plain cast
    // would give 0.
    auto seconds = std::chrono::floor<std::chrono::seconds>(value).time_since_epoch().count();
    std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    char text[128];
    std::size_t length =
        std::strftime(text, sizeof text, InvariantCulture() ? invariantPattern : localePattern, &local);
    // strftime returns 0 when the text and its terminator don't fit the buffer, so the result is
    // then an empty string.
    return std::string(text, length);
}

bool IsBlankChar(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void AppendUtf8(std::string& out, UChar32 c) {
    std::uint8_t buffer[U8_MAX_LENGTH];
    std::int32_t length = 0;
    UBool error = false;
    U8_APPEND(buffer, length, U8_MAX_LENGTH, c, error);
    if (!error) out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
}

}  // namespace

std::string GeneralDateTime(DateTime value) { return Format(value, "%m/%d/%Y %H:%M:%S", "%x %X"); }

std::string ShortDate(DateTime value) { return Format(value, "%m/%d/%Y", "%x"); }

std::string TitleCase(std::string_view text) {
    // Cased by Unicode letters, so that "été" becomes "Été" and not "éTé". Bytes that are not
    // UTF-8 are copied as they are.
    std::string result;
    result.reserve(text.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        while (i < length && IsBlankChar(text[static_cast<std::size_t>(i)])) result += text[static_cast<std::size_t>(i++)];
        std::int32_t start = i;
        while (i < length && !IsBlankChar(text[static_cast<std::size_t>(i)])) ++i;
        std::int32_t end = i;
        bool hasLower = false;
        for (std::int32_t k = start; k < end;) {
            UChar32 c;
            U8_NEXT(bytes, k, end, c);
            hasLower |= c >= 0 && u_islower(c);
        }
        // A word without a lower-case letter, such as "USA" or "4K", is copied unchanged.
        if (!hasLower) {
            result.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
            continue;
        }
        bool first = true;
        for (std::int32_t k = start; k < end;) {
            std::int32_t from = k;
            UChar32 c;
            U8_NEXT(bytes, k, end, c);
            // Digits, punctuation and undecodable bytes (negative c) don't use up `first`, so
            // "3d-model" becomes "3D-model".
            if (c < 0 || !u_isalpha(c)) {
                result.append(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(k - from)));
                continue;
            }
            AppendUtf8(result, first ? u_totitle(c) : u_tolower(c));
            first = false;
        }
    }
    return result;
}

}  // namespace vellacor::culture
