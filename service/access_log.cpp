/*
 * Turns each answered request into one JSON line on standard output or in an appended file. The
 * constructor picks the stream, Write formats an entry through the static Line, and the mutex
 * guards only the writing, so formatting never holds up other threads.
 */
#include "service/access_log.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace service {
namespace {

// "2027-01-05T04:59:01.123Z"
std::string Timestamp(double seconds) {
    const auto whole = static_cast<std::time_t>(std::floor(seconds));
    // Flooring keeps the fraction non-negative before the epoch: -0.25 s gives second -1 and 750
    // ms. The cap keeps three digits when a tiny negative time rounds to 1000.
    const int millis = std::min(999, static_cast<int>((seconds - static_cast<double>(whole)) * 1000));
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[40];
    const auto length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &utc);
    std::snprintf(text + length, sizeof text - length, ".%03dZ", millis);
    return text;
}

}  // namespace

AccessLog::AccessLog(const std::string& target) {
    if (target == "-") {
        file_ = stdout;
        return;
    }
    file_ = std::fopen(target.c_str(), "ae");
    if (!file_) throw std::runtime_error("cannot open the access log \"" + target + "\": " + std::strerror(errno));
    own_ = true;
}

AccessLog::~AccessLog() {
    // Standard output leaves own_ false, so it stays open for the rest of the process.
    if (own_) std::fclose(file_);
}

std::string AccessLog::Line(const Entry& entry) {
    // The ordered type keeps the keys in this sequence. Latency is rounded to whole microseconds:
    // 0.0123456 s becomes 12.346.
    nlohmann::ordered_json line{
        {"time", Timestamp(entry.time)},
        {"method", entry.method},
        {"route", entry.route},
        {"status", entry.status},
        {"bytes", entry.bytes},
        {"latency_ms", std::round(entry.seconds * 1e6) / 1e3},
        {"key_id", entry.keyId ? nlohmann::ordered_json(*entry.keyId) : nlohmann::ordered_json(nullptr)},
        {"client", entry.client},
    };
    // the client's address and route are the service's own words, but keep a stray byte from
    // breaking the line all the same
    return line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

void AccessLog::Write(const Entry& entry) {
    std::string text = Line(entry);
    text.push_back('\n');
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fflush(file_);
}

}  // namespace service
