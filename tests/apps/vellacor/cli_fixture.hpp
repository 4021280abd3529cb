#pragma once
// The `vellacor` program run end to end: an in-process skybox-service on a free loopback port,
// a fresh temporary home, working folder, download cache and output folder per test, and the
// program started as a child process with an environment of the test's own (nothing inherited
// but the sanitizer settings), so no key or service of the machine leaks in.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/child_process.hpp"
#include "tests/support/embedded_service.hpp"
#include "tests/support/temp_folder.hpp"

namespace vellacor::cli::testing {

using support::ChildProcess;

inline constexpr const char* kKey = "cli-test-key";
inline constexpr std::chrono::seconds kRunTimeout{90};

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;

    // stdout as JSON; a failed assertion (and null) when it is not.
    nlohmann::json Json() const {
        auto json = nlohmann::json::parse(out, nullptr, false);
        EXPECT_FALSE(json.is_discarded()) << "stdout is not JSON:\n" << out << "\nstderr:\n" << err;
        return json.is_discarded() ? nlohmann::json() : json;
    }
};

// How the program is started beyond its arguments.
struct RunOptions {
    bool withKey = true;        // VELLACOR_API_KEY = the service's key
    bool withService = true;    // VELLACOR_SERVICE_URL = the service
    std::vector<std::string> environment;  // more NAME=value entries
    std::filesystem::path workingFolder;   // empty: the test's working folder
};

// The program without a key in its environment (the key lookup then finds what the test laid out).
inline RunOptions WithoutKey(std::vector<std::string> environment = {}, std::filesystem::path workingFolder = {}) {
    RunOptions options;
    options.withKey = false;
    options.environment = std::move(environment);
    options.workingFolder = std::move(workingFolder);
    return options;
}

inline RunOptions WithEnvironment(std::vector<std::string> environment) {
    RunOptions options;
    options.environment = std::move(environment);
    return options;
}

class CliTest : public ::testing::Test {
protected:
    // Seconds a job spends in each running state.
    virtual double StageSeconds() const { return 0; }

    void SetUp() override {
        temp.emplace("cli-test");
        root = temp->Path();
        home = root / "home";
        work = root / "work";
        cache = root / "cache";
        out = root / "out";
        for (const auto& folder : {home, work, cache}) std::filesystem::create_directories(folder);

        service::ServiceOptions options = support::TestServiceOptions();
        options.stageSeconds = StageSeconds();
        options.apiKeys = {kKey};
        service_.Start(options);
    }

    void TearDown() override {
        service_.Stop();
        temp.reset();
    }

    std::vector<std::string> Environment(const RunOptions& options) const {
        std::vector<std::string> environment{"HOME=" + home.string(), "VELLACOR_CACHE_DIR=" + cache.string()};
        if (options.withService) environment.push_back("VELLACOR_SERVICE_URL=" + service_->BaseUrl());
        if (options.withKey) environment.push_back(std::string("VELLACOR_API_KEY=") + kKey);
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
        }
        environment.insert(environment.end(), options.environment.begin(), options.environment.end());
        return environment;
    }

    std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
        return std::make_unique<ChildProcess>(VELLACOR_CLI_PATH, arguments, Environment(options),
                                              (options.workingFolder.empty() ? work : options.workingFolder).string());
    }

    CliResult Run(const std::vector<std::string>& arguments, const RunOptions& options = {}) {
        auto child = Start(arguments, options);
        CliResult result;
        result.status = child->Wait(kRunTimeout);
        result.out = child->Stdout();
        result.err = child->Stderr();
        // In a sanitizer build the program checks itself too; a report fails the test whatever
        // the exit status.
        for (const char* report : {"ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:"}) {
            EXPECT_EQ(result.err.find(report), std::string::npos) << result.err;
        }
        return result;
    }

    // Generates through the program (fast polling) and returns the record it printed.
    nlohmann::json Generate(const std::string& prompt, int style = 101, std::vector<std::string> more = {}) {
        std::vector<std::string> arguments{"--json", "--polling-interval", "0.02", "generate", prompt,
                                           "--style", std::to_string(style)};
        arguments.insert(arguments.end(), more.begin(), more.end());
        auto result = Run(arguments);
        EXPECT_EQ(result.status, 0) << result.err;
        return result.Json();
    }

    // A request straight to the service, signed with the test key.
    nlohmann::json ServiceGet(const std::string& path) {
        httplib::Client client("127.0.0.1", service_->Port());
        client.set_keep_alive(false);
        auto reply = client.Get(path.c_str(), {{"x-api-key", kKey}});
        EXPECT_TRUE(reply) << "no reply for " << path;
        if (!reply) return nullptr;
        auto json = nlohmann::json::parse(reply->body, nullptr, false);
        return json.is_discarded() ? nlohmann::json() : json;
    }

    static std::string ReadFile(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::filesystem::path root, home, work, cache, out;
    support::EmbeddedService service_;

private:
    std::optional<support::TempFolder> temp;
};

}  // namespace vellacor::cli::testing
