/*
 * Turns the parsed global options into a running session and drives its main loop.
 * GlobalOptions::From checks the values, the constructor applies them to process-wide settings
 * (timeouts, limits, retries, cache path, log), and Client builds the service client when a
 * command first asks for it. RunUntil then pumps the loop for each awaited task and turns Ctrl-C
 * into cancellation. Log lines, notes and the cancelling message go through the one ProgressLine.
 * The destructor takes things down in a fixed order, since the loop, the client and the log sink
 * depend on one another.
 */
#include "apps/vellacor/cli_session.hpp"

#include <unistd.h>

#include <iostream>

#include "apps/vellacor/cli_errors.hpp"
#include "apps/vellacor/interrupt_signal.hpp"
#include "apps/vellacor/plain_text.hpp"
#include "engine/async/main_thread.hpp"
#include "engine/core/application.hpp"
#include "engine/core/string_utils.hpp"
#include "engine/net/web_request.hpp"
#include "sdk/client/rest_limits.hpp"
#include "sdk/client/retry_policy.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"

namespace vellacor::cli {
namespace {

// Log lines on stderr: errors always, everything with --debug (the response dumps are
// information lines). Rich-text markup of a line's first line is dropped for the terminal, and
// control characters are escaped: entries carry the service's words and bodies.
class StderrLogSink : public engine::LogSink {
public:
    StderrLogSink(ProgressLine& progress, bool debug) : progress_(progress), debug_(debug) {}
    void Write(const engine::LogEntry& entry) override {
        // Warnings are dropped here too unless --debug is given; only errors pass without it.
        if (!debug_ && entry.level != engine::LogLevel::Error) return;
        std::string text = "vellacor: ";
        if (entry.level != engine::LogLevel::Info) {
            text += entry.level == engine::LogLevel::Error ? "error: " : "warning: ";
        }
        // Markup is removed first, then what is left is escaped, so the prefix added above stays
        // as written.
        text += PrintableLines(WithoutMarkup(entry.text));
        progress_.WriteLine(text);
    }

private:
    // Refers to the session's own progress line, so the sink has to leave the log before the
    // session's members are destroyed.
    ProgressLine& progress_;
    bool debug_;
};

}  // namespace

// Four polls a second at most: a key's rate limit (600 a minute on the reference service) then
// lasts, instead of going in a tenth of a second at an interval of 0.
constexpr double kMinimumPollingInterval = 0.25;

// Call this after a command has declared its own options: whatever follows BeginGlobalOptions is
// listed as global.
void GlobalOptions::Declare(ArgumentParser& parser) {
    parser.BeginGlobalOptions()
        .Option("service", "URL",
                "the Skybox service to use, e.g. http://127.0.0.1:8080\n"
                "(default: $VELLACOR_SERVICE_URL, else the configured or hosted service)")
        .Option("api-key", "KEY", "the API key (default: the key lookup, see vellacor --help)")
        .Flag("json", "print results as JSON records, and a failure as one too")
        .Flag("no-cache", "neither use nor fill the download cache")
        .Flag("debug", "log every response of the service to stderr")
        .Option("polling-interval", "SECONDS",
                "wait between status polls of a job (default 1, at least 0.25: faster polling\n"
                "would use up the key's rate limit within seconds)")
        .Option("timeout", "SECONDS",
                "give up on a request that cannot connect, receives nothing, or is not done\n"
                "within this long, downloads included (default 30 s to connect, 120 s without\n"
                "a byte, 300 s for an answer of the service, downloads without a whole limit)")
        .Option("retry", "SECONDS",
                "try status polls, downloads and other reads again for this long when the\n"
                "connection is lost or the service answers 429 or 5xx (default 60; 0: never)")
        .Flag("quiet", "no progress or notes on stderr (errors still appear)");
}

GlobalOptions GlobalOptions::From(const ParsedArguments& arguments) {
    GlobalOptions options;
    options.service = arguments.Value("service");
    // A blank --service is an error, since the user typed it, while an empty environment variable
    // below counts as not set.
    if (options.service && engine::IsBlank(*options.service)) {
        throw UsageError("--service is empty; give the service's address, e.g. http://127.0.0.1:8080");
    }
    if (!options.service) {
        auto fromEnvironment = engine::Application::GetEnvironmentVariable("VELLACOR_SERVICE_URL");
        if (fromEnvironment && !fromEnvironment->empty()) options.service = fromEnvironment;
    }
    if (options.service) {
        // The client puts "https://" in front of an address without a scheme; any other scheme
        // would end up inside it ("https://ftp://host").
        const auto scheme = options.service->find("://");
        if (scheme != std::string::npos) {
            std::string name = options.service->substr(0, scheme);
            // The cast to unsigned char matters: std::tolower is undefined for negative values,
            // which a non-ASCII byte gives where char is signed.
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name != "http" && name != "https") {
                throw UsageError("--service \"" + *options.service + "\" uses the scheme \"" +
                                 options.service->substr(0, scheme) +
                                 "\"; give an http:// or https:// address, e.g. http://127.0.0.1:8080");
            }
        }
    }
    options.noCache = arguments.Has("no-cache");
    options.apiKey = arguments.Value("api-key");
    options.json = arguments.Has("json");
    options.debug = arguments.Has("debug");
    options.quiet = arguments.Has("quiet");
    options.pollingInterval = arguments.Seconds("polling-interval");
    // A shorter interval is raised quietly instead of refused, so 0 becomes 0.25. When the option
    // is absent the value stays empty and is passed on that way.
    if (options.pollingInterval && *options.pollingInterval < kMinimumPollingInterval) {
        options.pollingInterval = kMinimumPollingInterval;
    }
    options.timeout = arguments.Seconds("timeout");
    if (auto retry = arguments.Seconds("retry")) {
        // Written as a negated comparison so that NaN, for which every ordering test is false, is
        // refused as well. The same goes for --timeout below, where 0 is refused too.
        if (!(*retry >= 0)) throw UsageError("--retry needs a number of seconds, 0 or more");
        options.retrySeconds = *retry;
    }
    if (options.timeout && !(*options.timeout > 0)) {
        throw UsageError("--timeout needs a number of seconds above 0");
    }
    return options;
}

// The parameter has been moved from by the time progress_ is built, so quiet is read from the
// member options_, which is declared earlier and therefore already set.
CliSession::CliSession(GlobalOptions options)
    : options_(std::move(options)), progress_(::isatty(STDERR_FILENO) == 1, !options_.quiet) {
    // Comes before anything that could need the main thread; the destructor undoes it with
    // Shutdown.
    engine::MainThread::Initialize(io_);
    if (options_.json) keepDefaults_.emplace();
    if (options_.timeout) {
        engine::WebRequest::SetTimeouts({*options_.timeout, *options_.timeout});
        // A reply trickled a byte a second is never idle: the whole request has the time too.
        RestLimits limits = RestLimits::Current();
        // The current limits are read, changed in two fields and set again, so the other limits
        // keep their values.
        limits.replySeconds = *options_.timeout;
        limits.downloadSeconds = *options_.timeout;
        RestLimits::Set(limits);
    }
    RetryPolicy policy;
    policy.totalSeconds = options_.retrySeconds;
    RetryPolicy::Set(policy);
    if (options_.noCache) UsePrivateCache();
    InstallLog();
    InterruptSignal::Install();
    // Takes the present count as the starting point, so only a Ctrl-C arriving after this line
    // cancels the session's work.
    interruptsSeen_ = InterruptSignal::Count();
}

CliSession::~CliSession() {
    // Finish what the loop holds (closing connections) before the client and the loop go.
    io_.poll();
    // The client goes while the loop can still run, and the second poll handles whatever its
    // teardown left ready there.
    client_.reset();
    io_.poll();
    engine::MainThread::Shutdown();
    // From here on no log entry may reach progress_, which is destroyed with the other members
    // after this body.
    if (logSink_) engine::Log::RemoveSink(logSink_);
    if (!privateCache_.empty()) {
        // The cache path is set back before the folder is deleted, so nothing is pointed at a
        // folder that no longer exists. A failed removal is ignored, as a destructor must not
        // throw.
        engine::Application::SetTemporaryCachePath({});
        std::error_code ignored;
        std::filesystem::remove_all(privateCache_, ignored);
    }
}

void CliSession::UsePrivateCache() {
    // A second call keeps the first folder, as happens when --no-cache is combined with --out.
    if (!privateCache_.empty()) return;
    std::error_code error;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = std::filesystem::temp_directory_path(error) /
                         ("vellacor-run-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
        // create_directory returns false when the folder already exists, so one left by an earlier
        // process with the same id is never adopted. With vellacor-run-4711-0 present, the next
        // try is vellacor-run-4711-1, up to 99.
        if (std::filesystem::create_directory(candidate, error)) {
            privateCache_ = candidate;
            engine::Application::SetTemporaryCachePath(candidate);
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary download folder: " + error.message());
}

void CliSession::InstallLog() {
    // The log's own stderr output is turned off because the sink added below writes there itself,
    // through the progress line.
    engine::Log::SetStderrEnabled(false);
    logSink_ = std::make_shared<StderrLogSink>(progress_, options_.debug);
    engine::Log::AddSink(logSink_);
    engine::Log::InstallUnhandledErrorHandler();
}

// client_ is assigned only once construction has succeeded, so after an exception the next call
// starts afresh. Later calls return the same client.
VellacorClient& CliSession::Client() {
    if (client_) return *client_;
    std::optional<VellacorAuthentication> authentication;
    if (options_.apiKey) {
        // Checked here and not in From, so a command that never needs the client does not fail
        // over a blank key.
        if (engine::IsBlank(*options_.apiKey)) {
            throw UsageError("--api-key is empty; give the key itself, or leave the option out to use "
                             "the key lookup");
        }
        authentication.emplace(*options_.apiKey);
    }
    std::optional<VellacorClientSettings> settings;
    if (options_.service) {
        std::string address = *options_.service;
        // "http://host:port/" would otherwise give "...//api/v1/".
        while (address.size() > 1 && address.back() == '/') address.pop_back();
        try {
            settings.emplace(VellacorConfiguration({}, address));
        } catch (const ArgumentException&) {
            // Reported as a wrong command line, quoting the address as the user typed it and not
            // the trimmed copy.
            throw UsageError("--service \"" + *options_.service +
                             "\" is not a service address; give a host with its port or domain, "
                             "e.g. http://127.0.0.1:8080");
        }
    }
    client_ = std::make_unique<VellacorClient>(std::move(authentication), std::move(settings));
    client_->SkyboxEndpoint().SetEnableDebug(options_.debug);
    return *client_;
}

SkyboxEndpoint& CliSession::Endpoint() { return Client().SkyboxEndpoint(); }

std::ostream& CliSession::Out() { return std::cout; }

void CliSession::Note(std::string_view text) {
    if (!options_.quiet) progress_.WriteLine(text);
}

// Returns only when done() holds, even after Ctrl-C: the cancelled operation still has to
// complete, and Await then passes on its result or error. If done() holds at the start, the loop
// is not run at all.
void CliSession::RunUntil(const std::function<bool()>& done) {
    while (!done()) {
        // Waits in slices of 200 ms, so that Tick below is reached regularly while the operation
        // has nothing to report.
        engine::MainThread::RunUntil(
            [&] { return done() || InterruptSignal::Count() != interruptsSeen_; },
            std::chrono::milliseconds(200));
        if (InterruptSignal::Count() != interruptsSeen_) {
            // The new count must be stored, or the condition above would hold at once on every
            // later round and the loop would spin. The token is cancelled once; further interrupts
            // only update the count.
            interruptsSeen_ = InterruptSignal::Count();
            if (!interrupted_) {
                interrupted_ = true;
                progress_.WriteLine("vellacor: cancelling (press Ctrl-C again to quit at once)");
                cancellation_.Cancel();
            }
        }
        progress_.Tick();
    }
}

}  // namespace vellacor::cli
