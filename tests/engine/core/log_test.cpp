/*
 * Drives the static log through its public calls and reads the results back from LogCapture
 * objects on the stack. A capture collects lines from its construction until its scope ends, so
 * each test creates one before it logs anything. The last test also routes unhandled exceptions
 * into the same log.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/unhandled_error.hpp"
#include "engine/core/log.hpp"
#include "engine/core/log_capture.hpp"

using engine::Log;
using engine::LogCapture;
using engine::LogLevel;

namespace {

TEST(LogTest, CapturesLevelsAndKeepsMarkupByteForByte) {
    LogCapture log;
    Log::Info("<b>Generating</b> skybox");
    Log::Warning("<color=yellow>slow</color>");
    Log::Error("Oyuncu bulunamadı!");
    auto entries = log.Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].level, LogLevel::Info);
    EXPECT_EQ(entries[0].text, "<b>Generating</b> skybox");
    EXPECT_EQ(entries[1].level, LogLevel::Warning);
    EXPECT_EQ(entries[1].text, "<color=yellow>slow</color>");
    EXPECT_EQ(log.Texts(LogLevel::Error), std::vector<std::string>{"Oyuncu bulunamadı!"});
    EXPECT_EQ(engine::LogLevelName(LogLevel::Warning), "Warning");
}

TEST(LogTest, CaptureEndsWithItsScopeAndSeesConsoleClears) {
    LogCapture outer;
    {
        LogCapture inner;
        Log::ClearDeveloperConsole();
        // Two captures are live here and both receive the line. The one logged after the block
        // reaches only the outer capture, which therefore ends with two infos and one clear.
        Log::Info("both");
        EXPECT_EQ(inner.ClearCount(), 1u);
    }
    Log::Info("outer only");
    EXPECT_EQ(outer.Count(LogLevel::Info), 2u);
    EXPECT_EQ(outer.ClearCount(), 1u);
}

TEST(LogTest, LinesFromSeveralThreadsAreKeptWhole) {
    LogCapture log;
    Log::SetStderrEnabled(false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 100; ++i) Log::Info("thread " + std::to_string(t));
        });
    // The joins must come before the count, which expects 4 * 100 lines.
    for (auto& thread : threads) thread.join();
    Log::SetStderrEnabled(true);
    EXPECT_EQ(log.Count(LogLevel::Info), 400u);
}

TEST(LogTest, UnhandledErrorsGoToTheErrorLogButCancellationsDoNot) {
    Log::InstallUnhandledErrorHandler();
    LogCapture log;
    engine::ReportUnhandledError(std::make_exception_ptr(std::runtime_error("disk full")),
                                 "saving");
    engine::ReportUnhandledError(std::make_exception_ptr(engine::OperationCanceledError()),
                                 "loading");
    EXPECT_EQ(log.Texts(LogLevel::Error),
              std::vector<std::string>{"Unhandled error in saving: disk full"});
    // The handler outlives the test unless it is removed here.
    engine::SetUnhandledErrorHandler(nullptr);
}

}  // namespace
