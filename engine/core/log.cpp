/*
 * Turns each message into a timed LogEntry and passes it to the installed sinks on the calling
 * thread. Two mutexes split the work: sinksMutex guards the list and is held just long enough to
 * copy or change it, while writeMutex lets one line or clear request at a time through the sinks.
 * Errors arrive by Exception(), which formats them and ends in the same Write().
 */
#include "engine/core/log.hpp"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/unhandled_error.hpp"

namespace engine {
namespace {

class StderrSink : public LogSink {
public:
    void Write(const LogEntry& entry) override {
        auto seconds = std::chrono::system_clock::to_time_t(entry.time);
        // Keeps the part below one second: 12345 ms since the epoch gives 345, and a remainder of
        // 7 prints as 007.
        auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
                          entry.time.time_since_epoch())
                          .count() %
                      1000;
        std::tm local{};
        localtime_r(&seconds, &local);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
        auto level = LogLevelName(entry.level);
        // The level name is a string_view with no promised terminator, so its length is passed
        // along.
        std::fprintf(stderr, "%s.%03d [%.*s] %s\n", stamp, static_cast<int>(millis),
                     static_cast<int>(level.size()), level.data(), entry.text.c_str());
    }
};

struct LogState {
    std::mutex sinksMutex;
    std::mutex writeMutex;  // one line at a time through the sinks
    // Must be declared before sinks, whose initializer copies it. Held separately so that
    // SetStderrEnabled(true) can put the same sink back after removal.
    std::shared_ptr<LogSink> stderrSink = std::make_shared<StderrSink>();
    std::vector<std::shared_ptr<LogSink>> sinks{stderrSink};
};
LogState& State() {
    static LogState state;
    return state;
}
// Returns a copy, so no sink runs under sinksMutex. A sink removed meanwhile may still receive the
// current line, and the shared pointer keeps it alive until then.
std::vector<std::shared_ptr<LogSink>> Sinks() {
    auto& state = State();
    std::lock_guard lock(state.sinksMutex);
    return state.sinks;
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info: return "Info";
        case LogLevel::Warning: return "Warning";
        case LogLevel::Error: return "Error";
    }
    return "Info";
}

void Log::Info(std::string_view text) { Write(LogLevel::Info, text); }
void Log::Warning(std::string_view text) { Write(LogLevel::Warning, text); }
void Log::Error(std::string_view text) { Write(LogLevel::Error, text); }

void Log::Write(LogLevel level, std::string_view text) {
    // The time is taken before waiting for writeMutex, so lines from different threads can appear
    // slightly out of time order.
    LogEntry entry{level, std::string(text), std::chrono::system_clock::now()};
    auto sinks = Sinks();
    std::lock_guard lock(State().writeMutex);
    for (auto& sink : sinks) sink->Write(entry);
}

void Log::Exception(const std::exception_ptr& error, std::string_view context) {
    if (!error || IsCancellation(error)) return;
    std::string text = "Unhandled error in ";
    text.append(context);
    text += ": ";
    text += ErrorMessage(error);
    Error(text);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) {
    if (!sink) return;
    auto& state = State();
    std::lock_guard lock(state.sinksMutex);
    // A sink already present is not added twice, which would double its lines.
    if (std::find(state.sinks.begin(), state.sinks.end(), sink) == state.sinks.end())
        state.sinks.push_back(std::move(sink));
}

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) {
    auto& state = State();
    std::lock_guard lock(state.sinksMutex);
    std::erase(state.sinks, sink);
}

void Log::SetStderrEnabled(bool enabled) {
    if (enabled) {
        AddSink(State().stderrSink);
    } else {
        RemoveSink(State().stderrSink);
    }
}

void Log::ClearDeveloperConsole() {
    auto sinks = Sinks();
    // The same mutex as in Write(), so a sink is never cleared in the middle of a line.
    std::lock_guard lock(State().writeMutex);
    for (auto& sink : sinks) sink->ClearConsole();
}

void Log::InstallUnhandledErrorHandler() {
    SetUnhandledErrorHandler(
        [](std::exception_ptr error, std::string_view context) { Exception(error, context); });
}

}  // namespace engine
