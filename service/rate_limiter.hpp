#pragma once
// Requests per key in fixed one-minute windows of the service clock: every reply reports the
// limit and what is left; past the limit the caller learns how long to wait.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>

namespace service {

// Counts requests per key id: in memory, or through `sharedCount` (which counts one request of
// a key in a window and returns the window's count) when several instances share the limit.
class RateLimiter {
public:
    using SharedCount = std::function<std::optional<int>(std::int64_t keyId, std::int64_t windowStart)>;
    explicit RateLimiter(int limit, SharedCount sharedCount = {})
        : limit_(limit), sharedCount_(std::move(sharedCount)) {}

    struct Decision {
        bool allowed;
        int limit;
        int remaining;
        int retryAfterSeconds;  // when refused: until the window ends, at least 1
    };
    // Counts one request at `now` (seconds) unless the window is used up.
    Decision Take(std::int64_t keyId, double now);

private:
    struct Window {
        std::int64_t start = -1;
        int used = 0;
    };
    int limit_;
    SharedCount sharedCount_;
    std::mutex mutex_;
    std::unordered_map<std::int64_t, Window> windows_;
};

}  // namespace service
