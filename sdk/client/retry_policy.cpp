#include "sdk/client/retry_policy.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <random>

#include "engine/core/string_utils.hpp"
#include "sdk/client/rest_response.hpp"

namespace vellacor {
namespace {

std::mutex policyMutex;
RetryPolicy policy;
std::atomic<bool> reachedServer{false};

// Seconds of a Retry-After header given as a number (the service's form); an HTTP date is not
// read and counts as absent.
std::optional<double> RetryAfterSeconds(const RestResponse& response) {
    auto header = response.GetHeader("Retry-After");
    if (!header) return std::nullopt;
    try {
        std::size_t used = 0;
        const double seconds = std::stod(std::string(engine::Trim(*header)), &used);
        // Negative or non-finite values count as absent, as does text that stod rejects by
        // throwing; 7200 is cut to 3600.
        if (std::isfinite(seconds) && seconds >= 0) return std::min(seconds, 3600.0);
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

}  // namespace

void RetryPolicy::Set(RetryPolicy value) {
    std::lock_guard lock(policyMutex);
    policy = value;
}

RetryPolicy RetryPolicy::Current() {
    std::lock_guard lock(policyMutex);
    return policy;
}

bool RetryPolicy::IsTransient(const RestResponse& response) {
    const auto code = response.Code();
    if (response.BodyTooLarge()) return false;  // it would be as large again
    if (code <= 0) return reachedServer.load();
    // A head arrived and then the connection went (a body cut short or reset): the server was
    // there, and the whole answer may well come next time.
    if (!response.Successful() && code < 400) return true;
    return code == 429 || code >= 500;
}

void RetryPolicy::NoteAnswer(const RestResponse& response) {
    if (response.Code() > 0) reachedServer = true;
}

std::chrono::milliseconds RetryPolicy::DelayBefore(int attempt, const RestResponse& response) const {
    // With the defaults, attempts 1 to 5 give 0.5, 1, 2, 4 and 8 seconds; later ones stay at 8.
    double delay = firstDelaySeconds * std::pow(2.0, std::max(0, attempt - 1));
    delay = std::min(delay, maxDelaySeconds);
    thread_local std::mt19937 random{std::random_device{}()};
    // Scattering follows the cap, so 8 seconds may become nearly 12.
    delay *= std::uniform_real_distribution<double>(0.5, 1.5)(random);
    // Applied last, so neither scatter nor maxDelaySeconds can shorten it.
    if (auto after = RetryAfterSeconds(response)) delay = std::max(delay, *after);
    return std::chrono::milliseconds(static_cast<long long>(std::max(0.0, delay) * 1000.0));
}

}  // namespace vellacor
