#pragma once
// The main loop of a test: a fresh io_context recorded as the main thread's for each test, and
// Await, which runs a loop until a task ends (bounded) and hands back its result.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <asio/io_context.hpp>

#include "engine/async/main_thread.hpp"
#include "engine/async/task.hpp"

namespace support {

// Long enough for a loaded 2-core machine under the sanitizers; a stuck task still fails.
inline constexpr std::chrono::seconds kAwaitTimeout{30};

// Thrown by Await when the task has not ended in time.
class AwaitTimeout : public std::runtime_error {
public:
    AwaitTimeout() : std::runtime_error("the task did not complete in time") {}
};

// Runs `loop` (anything with RunUntil(done, timeout), such as engine::FrameLoop) until `task`
// completes and returns its value, rethrowing its error.
template <class Loop, class T>
T Await(Loop& loop, const engine::Task<T>& task, std::chrono::milliseconds timeout = kAwaitTimeout) {
    if (!loop.RunUntil([&] { return task.IsCompleted(); }, timeout)) throw AwaitTimeout();
    if constexpr (std::is_void_v<T>) {
        task.Result();
    } else {
        return task.Result();
    }
}

// The same on the recorded main-thread context, for tests without a frame loop.
struct MainThreadRunner {
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
        return engine::MainThread::RunUntil(done, timeout);
    }
};

template <class T>
T Await(const engine::Task<T>& task, std::chrono::milliseconds timeout = kAwaitTimeout) {
    MainThreadRunner runner;
    return Await(runner, task, timeout);
}

// A fresh io_context recorded as the main thread's for the length of each test. TearDown runs
// what is left on it and drops it before the test's members go, so that the loop's connections
// close first and test servers need not wait out their keep-alive time.
class MainLoopTest : public ::testing::Test {
protected:
    void SetUp() override { Restart(); }
    void TearDown() override { Close(); }

    // Drops the loop (running what is ready first) and records a new one: a loop with nothing
    // cached, no kept-alive connection, no pooled handle.
    void Restart() {
        Close();
        engine::MainThread::Initialize(io.emplace());
    }
    void Close() {
        if (!io) return;
        io->poll();
        engine::MainThread::Shutdown();
        io.reset();
    }

    // Runs the loop until `done()` holds or `timeout` passes; returns done().
    static bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kAwaitTimeout) {
        return engine::MainThread::RunUntil(done, timeout);
    }

    std::optional<asio::io_context> io;
};

}  // namespace support
