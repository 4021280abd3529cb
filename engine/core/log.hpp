#pragma once
// The log: information, warning and error lines written to every installed sink. Text is kept
// byte for byte, rich-text markup (<b>, <color=...>) included: sinks that show it decide how.
// By default one sink writes to stderr with time and level; tests add a LogCapture.
// Safe to call from any thread; sinks are called one line at a time.

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

enum class LogLevel { Info, Warning, Error };

// "Info", "Warning" or "Error".
std::string_view LogLevelName(LogLevel level);

struct LogEntry {
    LogLevel level;
    std::string text;
    std::chrono::system_clock::time_point time;
};

// Receives log lines. Write may be called from any thread, never concurrently; a sink must not
// write to the log itself.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(const LogEntry& entry) = 0;
    // The developer console was asked to clear (sinks that keep lines drop them).
    virtual void ClearConsole() {}
};

class Log {
public:
    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);
    // "Unhandled error in <context>: <message>" at error level; cancellations are not logged.
    static void Exception(const std::exception_ptr& error, std::string_view context);

    static void AddSink(std::shared_ptr<LogSink> sink);
    static void RemoveSink(const std::shared_ptr<LogSink>& sink);
    // Turns the default stderr sink off or on (tools with their own output).
    static void SetStderrEnabled(bool enabled);

    // Clears the developer console: every sink's ClearConsole() is called.
    static void ClearDeveloperConsole();

    // Makes the log the handler of failures nobody awaited (engine/async).
    static void InstallUnhandledErrorHandler();
};

}  // namespace engine
