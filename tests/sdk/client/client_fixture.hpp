#pragma once
// The fixture of the service client's tests: a fresh main-thread loop, a fresh temporary cache
// folder, and no cached default authentication or settings left over from another test.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include <asio/io_context.hpp>

#include "engine/async/main_thread.hpp"
#include "engine/async/task.hpp"
#include "engine/core/application.hpp"
#include "sdk/client/vellacor_authentication.hpp"
#include "sdk/client/vellacor_client_settings.hpp"

namespace vellacor::testing {

// A folder under the system's temporary folder, removed with its contents at the end.
class TemporaryFolder {
public:
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellacor-client-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = std::filesystem::canonical(pattern);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine::MainThread::Initialize(io);
        engine::Application::SetTemporaryCachePath(temp.Path() / "cache");
        engine::Application::SetAssetsPath(temp.Path() / "no-assets");
        VellacorAuthentication::cachedDefault.reset();
        VellacorClientSettings::cachedDefault.reset();
    }
    void TearDown() override {
        io.poll();
        engine::MainThread::Shutdown();
        engine::Application::SetTemporaryCachePath({});
        engine::Application::SetAssetsPath({});
        VellacorAuthentication::cachedDefault.reset();
        VellacorClientSettings::cachedDefault.reset();
    }

    // Runs the main loop until `task` completes and gives its result (rethrowing its error).
    template <class T>
    T Await(const engine::Task<T>& task, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        const bool done = engine::MainThread::RunUntil([&] { return task.IsCompleted(); }, timeout);
        if (!done) throw std::runtime_error("the task did not complete in time");
        if constexpr (std::is_void_v<T>) {
            task.Result();
        } else {
            return task.Result();
        }
    }

    asio::io_context io;
    TemporaryFolder temp;
};

// Sets an environment variable (or unsets it, for nullopt) and restores it at the end.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) old_ = old;
        Apply(value);
    }
    ~ScopedEnvironment() { Apply(old_); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    void Apply(const std::optional<std::string>& value) {
        if (value) {
            setenv(name_.c_str(), value->c_str(), 1);
        } else {
            unsetenv(name_.c_str());
        }
    }
    std::string name_;
    std::optional<std::string> old_;
};

// Changes the working folder and restores it at the end.
class ScopedWorkingDirectory {
public:
    explicit ScopedWorkingDirectory(const std::filesystem::path& path) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~ScopedWorkingDirectory() {
        std::error_code ignored;
        std::filesystem::current_path(old_, ignored);
    }
    ScopedWorkingDirectory(const ScopedWorkingDirectory&) = delete;
    ScopedWorkingDirectory& operator=(const ScopedWorkingDirectory&) = delete;

private:
    std::filesystem::path old_;
};

}  // namespace vellacor::testing
