/*
 * Converts dates between their wire text and UTC time points, and holds the one default settings
 * object. ParseDateTime walks the text from left to right with a single position, which Digits and
 * Expect move forward only on a match, so each step starts where the last one ended and any text
 * left over at the end is an error. Its rejections all go through Invalid, which throws. For
 * four-digit years FormatDateTime writes a form that ParseDateTime accepts.
 */
#include "sdk/skybox/json_serialization_options.hpp"

#include <cstdio>

namespace vellacor {

namespace {

// Reads exactly `count` digits at `pos`.
bool Digits(std::string_view text, std::size_t& pos, std::size_t count, int& out) {
    // `pos` and `out` change only when all the digits are there, so a failed call leaves the
    // caller's position alone.
    if (pos + count > text.size()) return false;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        char c = text[pos + i];
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    pos += count;
    out = value;
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) return false;
    ++pos;
    return true;
}

[[noreturn]] void Invalid(std::string_view text) {
    throw JsonReadError("Not an ISO 8601 date: \"" + std::string(text) + "\"");
}

}  // namespace

const JsonSerializationOptions& JsonSerializationOptions::Default() {
    static const JsonSerializationOptions options;
    return options;
}

DateTime ParseDateTime(std::string_view text) {
    using namespace std::chrono;
    std::size_t pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (!Digits(text, pos, 4, y) || !Expect(text, pos, '-') || !Digits(text, pos, 2, mo) ||
        !Expect(text, pos, '-') || !Digits(text, pos, 2, d)) {
        Invalid(text);
    }
    year_month_day date{year(y), month(static_cast<unsigned>(mo)), day(static_cast<unsigned>(d))};
    // Catches what digit counts cannot: month 13 or 2023-02-29.
    if (!date.ok()) Invalid(text);
    microseconds timeOfDay{0};
    minutes offset{0};
    if (pos < text.size() && (text[pos] == 'T' || text[pos] == 't' || text[pos] == ' ')) {
        ++pos;
        if (!Digits(text, pos, 2, h) || !Expect(text, pos, ':') || !Digits(text, pos, 2, mi)) {
            Invalid(text);
        }
        if (pos < text.size() && text[pos] == ':') {
            ++pos;
            if (!Digits(text, pos, 2, s)) Invalid(text);
        }
        // Second 60 is accepted for leap seconds and carries over: 23:59:60 becomes 00:00:00 of
        // the next day.
        if (h > 23 || mi > 59 || s > 60) Invalid(text);
        std::int64_t fraction = 0;
        if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
            ++pos;
            std::size_t start = pos;
            // Weight of the first digit in microseconds; it reaches 0 after six digits, so ".5"
            // gives 500000 and ".1234567" gives 123456.
            std::int64_t scale = 100000;
            while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
                fraction += (text[pos] - '0') * scale;  // digits past microseconds are dropped
                scale /= 10;
                ++pos;
            }
            if (pos == start) Invalid(text);
        }
        timeOfDay = hours(h) + minutes(mi) + seconds(s) + microseconds(fraction);
        if (pos < text.size()) {
            char sign = text[pos];
            if (sign == 'Z' || sign == 'z') {
                ++pos;
            } else if (sign == '+' || sign == '-') {
                ++pos;
                int oh = 0, om = 0;
                if (!Digits(text, pos, 2, oh)) Invalid(text);
                if (pos < text.size()) {
                    // The colon is optional: Expect leaves `pos` in place when it is absent, so
                    // the result is not needed.
                    Expect(text, pos, ':');
                    if (!Digits(text, pos, 2, om)) Invalid(text);
                }
                offset = hours(oh) + minutes(om);
                if (sign == '-') offset = -offset;
            }
        }
    }
    if (pos != text.size()) Invalid(text);
    // Local time minus its offset is UTC: 2024-03-01T01:30+02:00 becomes 2024-02-29 23:30.
    return DateTime(sys_days(date)) + timeOfDay - offset;
}

std::string FormatDateTime(DateTime value) {
    using namespace std::chrono;
    // floor rounds towards the past, so the time of day is not negative before 1970: one
    // microsecond before the epoch gives 1969-12-31 and 23:59:59.999999.
    auto dayStart = floor<days>(value);
    year_month_day date(dayStart);
    hh_mm_ss<microseconds> time(value - dayStart);
    char buffer[64];
    int length = std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02lld",
                               static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                               static_cast<unsigned>(date.day()),
                               static_cast<int>(time.hours().count()),
                               static_cast<int>(time.minutes().count()),
                               static_cast<long long>(time.seconds().count()));
    std::string text(buffer, static_cast<std::size_t>(length));
    if (auto micros = time.subseconds().count(); micros != 0) {
        std::snprintf(buffer, sizeof buffer, ".%06lld", static_cast<long long>(micros));
        text += buffer;
    }
    return text + "Z";
}

}  // namespace vellacor
