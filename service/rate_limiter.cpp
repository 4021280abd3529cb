#include "service/rate_limiter.hpp"

#include <algorithm>
#include <cmath>

namespace service {

RateLimiter::Decision RateLimiter::Take(std::int64_t keyId, double now) {
    const auto windowStart = static_cast<std::int64_t>(std::floor(now / 60)) * 60;
    if (sharedCount_) {
        // Shared windows count every request, refused ones too (a count cannot be taken back
        // without a race); what is left is what the limit leaves of the count.
        if (auto count = sharedCount_(keyId, windowStart)) {
            if (*count > limit_) {
                int wait = static_cast<int>(std::ceil(static_cast<double>(windowStart + 60) - now));
                return {false, limit_, 0, std::max(wait, 1)};
            }
            return {true, limit_, limit_ - *count, 0};
        }
    }
    std::lock_guard lock(mutex_);
    auto& window = windows_[keyId];
    if (window.start != windowStart) {
        window.start = windowStart;
        window.used = 0;
    }
    if (window.used >= limit_) {
        int wait = static_cast<int>(std::ceil(static_cast<double>(windowStart + 60) - now));
        return {false, limit_, 0, std::max(wait, 1)};
    }
    ++window.used;
    return {true, limit_, limit_ - window.used, 0};
}

}  // namespace service
