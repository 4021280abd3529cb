/*
 * Stores copies of log entries in a sink shared between the log and the LogCapture. Queries lock
 * the sink's own mutex and return copies, so results stay valid while other threads go on logging.
 */
#include "engine/core/log_capture.hpp"

#include <algorithm>

namespace engine {

class LogCapture::Sink : public LogSink {
public:
    void Write(const LogEntry& entry) override {
        std::lock_guard lock(mutex);
        entries.push_back(entry);
    }
    // Only counted: captured entries stay until LogCapture::Clear().
    void ClearConsole() override {
        std::lock_guard lock(mutex);
        ++clears;
    }
    mutable std::mutex mutex;
    std::vector<LogEntry> entries;
    std::size_t clears = 0;
};

LogCapture::LogCapture() : sink_(std::make_shared<Sink>()) { Log::AddSink(sink_); }
// A write already under way may still hold the sink, which shared ownership keeps alive.
LogCapture::~LogCapture() { Log::RemoveSink(sink_); }

std::vector<LogEntry> LogCapture::Entries() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->entries;
}

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
    std::lock_guard lock(sink_->mutex);
    std::vector<std::string> texts;
    for (const auto& entry : sink_->entries)
        if (entry.level == level) texts.push_back(entry.text);
    return texts;
}

// Takes no lock here, since Texts() locks the same non-recursive mutex.
std::size_t LogCapture::Count(LogLevel level) const { return Texts(level).size(); }

// An empty part matches any text, so the result then tells whether the level has lines at all.
bool LogCapture::Contains(LogLevel level, std::string_view part) const {
    auto texts = Texts(level);
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& text) {
        return text.find(part) != std::string::npos;
    });
}

std::size_t LogCapture::ClearCount() const {
    std::lock_guard lock(sink_->mutex);
    return sink_->clears;
}

void LogCapture::Clear() {
    std::lock_guard lock(sink_->mutex);
    sink_->entries.clear();
    sink_->clears = 0;
}

}  // namespace engine
