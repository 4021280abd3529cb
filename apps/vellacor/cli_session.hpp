#pragma once
// What every command of `vellacor` works with: the global options, the main-thread loop (an Asio
// io_context recorded as the main thread, run until the command's operation completes), Ctrl-C
// turned into cancellation of the operation's token, the service client built on first use, and
// the two outputs: stdout for results, stderr for progress, log lines and errors.

#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

#include <asio/io_context.hpp>

#include "apps/vellacor/argument_parser.hpp"
#include "apps/vellacor/progress_line.hpp"
#include "engine/async/cancellation_token.hpp"
#include "engine/async/task.hpp"
#include "engine/core/log.hpp"
#include "sdk/skybox/json_writer.hpp"

namespace vellacor {
class VellacorClient;
class SkyboxEndpoint;
}  // namespace vellacor

namespace vellacor::cli {

// The options every command takes.
struct GlobalOptions {
    std::optional<std::string> service;  // --service, else $VELLACOR_SERVICE_URL
    std::optional<std::string> apiKey;
    bool json = false;
    bool debug = false;
    bool quiet = false;
    std::optional<double> pollingInterval;
    std::optional<double> timeout;  // --timeout: connecting, going without a byte, and a whole request
    double retrySeconds = 60;       // --retry: how long failed GETs are tried again
    bool noCache = false;           // --no-cache: a download cache of this run only

    // Declares them on a command's parser.
    static void Declare(ArgumentParser& parser);
    // Reads them back (UsageError for a bad value).
    static GlobalOptions From(const ParsedArguments& arguments);
};

class CliSession {
public:
    explicit CliSession(GlobalOptions options);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    const GlobalOptions& Options() const { return options_; }

    // The client, built on first use with the key lookup of VellacorClient (or --api-key) and the
    // service address of --service. Throws what the client throws for a missing key, and
    // UsageError for an unusable service address.
    VellacorClient& Client();
    SkyboxEndpoint& Endpoint();

    // Cancelled on the main thread when Ctrl-C is pressed.
    engine::CancellationToken Token() const { return cancellation_.Token(); }
    bool Interrupted() const { return interrupted_; }

    // Runs the main loop until `task` completes; returns its value or rethrows its error.
    template <class T>
    T Await(const engine::Task<T>& task) {
        RunUntil([&task] { return task.IsCompleted(); });
        if constexpr (std::is_void_v<T>) {
            task.Result();
        } else {
            return task.Result();
        }
    }

    // Downloads of this run go to a cache folder of its own, removed when the session ends: for
    // --no-cache, and for files saved with --out, which should not stay in the cache as well.
    void UsePrivateCache();

    // Results go to stdout.
    std::ostream& Out();
    // A line of information on stderr (left out under --quiet).
    void Note(std::string_view text);
    ProgressLine& Progress() { return progress_; }

private:
    void RunUntil(const std::function<bool()>& done);
    void InstallLog();

    GlobalOptions options_;
    asio::io_context io_;
    engine::CancellationTokenSource cancellation_;
    bool interrupted_ = false;
    int interruptsSeen_ = 0;
    ProgressLine progress_;
    std::shared_ptr<engine::LogSink> logSink_;
    std::unique_ptr<VellacorClient> client_;
    std::optional<KeepDefaultMembers> keepDefaults_;
    std::filesystem::path privateCache_;  // with --json: every member of a record is printed
};

}  // namespace vellacor::cli
