#pragma once
// Collects log lines while it lives, for tests. Installed on construction, removed on
// destruction.

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/log.hpp"

namespace engine {

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogEntry> Entries() const;
    // The texts of the lines at `level`, in order.
    std::vector<std::string> Texts(LogLevel level) const;
    std::size_t Count(LogLevel level) const;
    // True when a line at `level` contains `part`.
    bool Contains(LogLevel level, std::string_view part) const;
    // How often ClearDeveloperConsole() was called.
    std::size_t ClearCount() const;
    void Clear();

private:
    class Sink;
    std::shared_ptr<Sink> sink_;
};

}  // namespace engine
