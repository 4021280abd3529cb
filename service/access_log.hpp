#pragma once
// One JSON line per answered request, for an operator's log pipeline: when, which route, the
// status, the bytes of the body, the latency, the caller's key id (never the key) and the
// client's address. Lines are written whole under a lock, so lines of concurrent requests never
// interleave.

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>

namespace service {

class AccessLog {
public:
    // "-" writes to standard output; anything else is a file opened for appending (a log rotator
    // may move it away: reopen with a restart). Throws std::runtime_error naming a file that
    // cannot be opened.
    explicit AccessLog(const std::string& target);
    ~AccessLog();
    AccessLog(const AccessLog&) = delete;
    AccessLog& operator=(const AccessLog&) = delete;

    struct Entry {
        double time = 0;  // seconds since the epoch
        std::string method;
        std::string route;
        int status = 0;
        std::size_t bytes = 0;
        double seconds = 0;
        std::optional<std::int64_t> keyId;
        std::string client;
    };
    void Write(const Entry& entry);

    // The line Write writes for `entry`, without its newline.
    static std::string Line(const Entry& entry);

private:
    std::mutex mutex_;
    std::FILE* file_ = nullptr;
    bool own_ = false;
};

}  // namespace service
