#pragma once
// A main-thread loop per test, a fresh download cache folder, and a helper that runs a Task to
// its end on that loop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include <asio/io_context.hpp>

#include "engine/async/main_thread.hpp"
#include "engine/async/task.hpp"
#include "engine/core/application.hpp"
#include "engine/io/file_system.hpp"

class SkyboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::MainThread::Initialize(io.emplace());
        std::random_device random;
        cacheDir = std::filesystem::temp_directory_path() /
                   ("vellacor-skybox-test-" + std::to_string(random()) + "-" +
                    std::to_string(counter_++));
        engine::fs::CreateDirectories(cacheDir);
        engine::Application::SetTemporaryCachePath(cacheDir);
    }
    // The loop goes first: its connections close, so test servers need not wait out keep-alive.
    void TearDown() override {
        io->poll();
        engine::MainThread::Shutdown();
        io.reset();
        engine::Application::SetTemporaryCachePath({});
        std::error_code ignored;
        std::filesystem::remove_all(cacheDir, ignored);
    }

    // Runs the loop until `task` completes and returns its value (rethrowing its error).
    template <class T>
    T Await(const engine::Task<T>& task, std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
        bool done = engine::MainThread::RunUntil([&] { return task.IsCompleted(); }, timeout);
        if (!done) throw std::runtime_error("the task did not complete in time");
        if constexpr (std::is_void_v<T>) {
            task.Result();
        } else {
            return task.Result();
        }
    }

    std::optional<asio::io_context> io;
    std::filesystem::path cacheDir;

private:
    static inline std::atomic<int> counter_{0};
};
