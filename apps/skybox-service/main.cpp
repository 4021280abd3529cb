// skybox-service: the reference Skybox service as a program. Parses the command line, starts the
// service, prints where it listens and waits for SIGINT or SIGTERM to stop it cleanly.

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include <pthread.h>

#include "engine/core/string_utils.hpp"
#include "service/client_address.hpp"
#include "service/database_check.hpp"
#include "service/painting_files.hpp"
#include "service/painting_gallery.hpp"
#include "service/service_store.hpp"
#include "service/skybox_service.hpp"

namespace {

// The text goes out exactly as typed here, line breaks and quotes included, because it is a raw
// string literal; a closing parenthesis directly followed by a double quote would end it early.
// Its defaults are prose: the values that count are set in Arguments, Parse and ServiceOptions, so
// a changed default has to be changed here too.
constexpr const char* kHelp = R"(Usage: skybox-service [options]

The reference Skybox service: the REST protocol under /api/v1/ and its files under /files/.

Options:
  --host HOST          address to listen on (default 127.0.0.1, loopback only)
  --port N             port; 0 picks a free one (default 0)
  --db FILE|:memory:|postgresql://...
                       where the service keeps its state: a SQLite file, memory, or a
                       PostgreSQL database (a libpq connection string, as an address or
                       "host=... dbname=..."; then several
                       instances may serve one service, and the files live in the database)
  --lease-seconds S    with PostgreSQL: how long an instance's claim on painting a job lasts
                       before another instance may take the job over (default 30)
  --instance-name NAME with PostgreSQL: the name of this instance's leases on painting work
                       (default: a random one); each instance needs its own
  --data DIR           folder for painted files (default: with a database file, the folder
                       FILE.files beside it; with :memory:, a temporary folder removed on stop)
  --api-key KEY        accept this key; may be repeated. Without any, a development key is
                       created on first start, stored in the database and printed once.
  --stage-seconds S    seconds a job spends in each of pending, dispatched, processing
                       (default 2; 0 completes a job on its next poll)
  --rate-limit N       requests per key per minute (default 600)
  --connections-per-address N
                       connections one client address may hold open at once (default 64;
                       0: no bound, as behind a proxy whose connections all come from one
                       address)
  --image-width W      panorama width in pixels, height is half (default 4096)
  --access-log FILE|-  write one JSON line per request (time, method, route, status, bytes,
                       latency, key id, client address) to FILE, or to standard output
                       with "-" (default: none)
  --trusted-proxy ADDR the IP address of a reverse proxy whose X-Forwarded-For header names
                       the client; may be repeated. From other addresses the header is
                       ignored.
  --stop-seconds S     on SIGTERM, how long requests and paintings in hand may take to
                       finish; past that, the paintings are handed back to other instances
                       and the service exits (default 20)
  --test-hooks         enable the test hooks below
  --show-dev-key DB    print the development key kept in the database file DB, and exit
  --version            the version, and exit
  --help               this text

Painting without serving:
  --paint PROMPT --out FILE [--image-width W] [--seed N] [--style ID]
                       writes FILE.png (panorama), FILE-depth.png and FILE-cube.png (the six
                       cube faces right, left, up, down, front, back side by side), in
                       the style ID of the menu (default: the default style)
  --paint-gallery FOLDER
                       paints 24 prompts across the styles, 512 pixels wide each, into
                       FOLDER/gallery.png (a contact sheet, each prompt under its picture)
                       and FOLDER/gallery.txt (the list)

Test hooks (only with --test-hooks):
  - a prompt containing "[[abort]]" ends its job with status "abort", "[[error]]" with status
    "error", both with an "error_message", when the job reaches processing;
  - POST /api/v1/test-hooks/advance-time with the JSON body {"seconds": S} moves the service
    clock forward by S seconds (jobs and rate-limit windows follow it);
  - POST /api/v1/test-hooks/tips with the JSON body {"tips": ["<p>...</p>", ...]} replaces the
    tips; an empty array makes skybox/get-one-tip-unity answer 404 "There is no skybox tips!".
  Both need a valid "x-api-key" like every other request.

Without a key: GET /healthz answers 200 when the database answers and 503 when it does not;
GET /metrics answers the service's metrics in the Prometheus text format.

The first line printed is "listening on http://HOST:PORT". SIGINT and SIGTERM stop the service
cleanly: it accepts no more connections, answers the requests in hand, finishes the paintings
in hand (or, past --stop-seconds, hands them to other instances on the same PostgreSQL
database) and exits with status 0; running jobs resume on the next start with the same database.
)";

// What Parse hands to main. `options` goes to the service as it is, though --paint reads its image
// width from there as well. The other fields stay in this program: they choose and feed the two
// painting modes, or bound the wait when stopping.
struct Arguments {
    service::ServiceOptions options;
    std::string paintPrompt;
    std::string paintOut;
    std::string galleryFolder;
    std::uint32_t seed = 1;
    int style = 0;
    // A flag of its own rather than a test for a non-empty prompt, so --paint with an empty prompt
    // still paints instead of starting the service.
    bool paint = false;
    double stopSeconds = 20;
};

// Ends the process with status 2, which sets a bad command line apart from the status 1 of work
// that failed. std::exit does not unwind the stack, so local objects are not destroyed; the calls
// here all come before the service is built.
[[noreturn]] void Fail(const std::string& message) {
    std::cerr << "skybox-service: " << message << "\n(see skybox-service --help)\n";
    std::exit(2);
}

double ToNumber(std::string_view name, const std::string& text) {
    try {
        std::size_t used = 0;
        double value = std::stod(text, &used);
        // std::stod stops at the first character it cannot use, so the count must cover the whole
        // text: "2.5s" uses 3 of 4 characters and is refused. It also reads "nan" and "inf", hence
        // the finite check. The throw lands in the catch below, together with stod's own errors
        // for no number and for overflow, so they share one message.
        if (used != text.size() || !std::isfinite(value)) throw std::invalid_argument(text);
        return value;
    } catch (const std::exception&) {
        Fail(std::string(name) + " needs a number, not \"" + text + "\"");
    }
}

// A whole number from `low` to `high`, or a refusal that names the option as it was typed.
long long ToWhole(std::string_view name, const std::string& text, long long low, long long high) {
    long long value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // Each part catches a different input. "80x" gives 80 but leaves ptr at the x; twenty nines
    // overflow long long and set ec; "65536" for a port reads well but lies above `high`.
    // from_chars skips no blanks and takes no plus sign, so " 80" and "+80" are refused too.
    // Callers rely on the range when they cast the result to int.
    if (text.empty() || ec != std::errc() || ptr != end || value < low || value > high) {
        Fail(std::string(name) + " needs a whole number from " + std::to_string(low) + " to " +
             std::to_string(high) + ", not \"" + text + "\"");
    }
    return value;
}

// Prints the development key a database keeps, for a service started earlier without --api-key.
int ShowDevelopmentKey(const std::string& database) {
    std::error_code error;
    // A memory database has nothing to look up after its process ended, and a PostgreSQL address
    // is no path, so only the remaining names are tested as files. The error_code overload makes
    // an unreadable path count as missing instead of throwing.
    if (database == ":memory:" ||
        (!service::IsPostgresAddress(database) && !std::filesystem::is_regular_file(database, error))) {
        std::cerr << "skybox-service: no database file \"" << database << "\"\n";
        return 1;
    }
    try {
        auto key = service::SkyboxService::StoredDevelopmentKey(database);
        if (!key) {
            std::cerr << "skybox-service: the database \"" << database << "\" holds no development key "
                      << "(it was started with --api-key)\n";
            return 1;
        }
        std::cout << *key << "\n";
        return 0;
    } catch (const std::invalid_argument& e) {  // says which database and why already
        std::cerr << "skybox-service: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "skybox-service: cannot read the database \"" << database << "\": " << e.what() << "\n";
        return 1;
    }
}

// Reads the options from left to right and checks each value as it is met, so the first bad one
// ends the program. --help, --version and --show-dev-key act at once and exit, which leaves
// anything after them unread. A repeated option overwrites its earlier value, except --api-key and
// --trusted-proxy, which add to a list.
Arguments Parse(int argc, char** argv) {
    Arguments a;
    a.options.port = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> std::string {
            // Taking a value moves the loop's index on, so the loop does not read the value as an
            // option; call it once per option. `arg` still views the option's own text afterwards,
            // which keeps the name right in later messages. The next word is taken even when it
            // starts with dashes.
            if (i + 1 >= argc) Fail(std::string(arg) + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kHelp;
            std::exit(0);
        } else if (arg == "--version") {
            std::cout << "skybox-service " << VELLACOR_VERSION << "\n";
            std::exit(0);
        } else if (arg == "--show-dev-key") {
            std::exit(ShowDevelopmentKey(value()));
        } else if (arg == "--host") {
            a.options.host = value();
        } else if (arg == "--port") {
            a.options.port = static_cast<int>(ToWhole(arg, value(), 0, 65535));
        } else if (arg == "--db") {
            a.options.database = value();
            try {
                // Checked while parsing, so that an address the check rejects ends with the usage
                // hint and status 2 before a service is built.
                service::CheckDatabase(a.options.database);
            } catch (const std::invalid_argument& e) {
                Fail(std::string("--db: ") + e.what());
            }
        } else if (arg == "--lease-seconds") {
            a.options.leaseSeconds = ToNumber(arg, value());
            if (!(a.options.leaseSeconds > 0)) Fail("--lease-seconds must be above 0");
        } else if (arg == "--instance-name") {
            a.options.instanceName = value();
            if (engine::Trim(a.options.instanceName).empty()) Fail("--instance-name must not be blank");
        } else if (arg == "--data") {
            a.options.dataDir = value();
        } else if (arg == "--api-key") {
            a.options.apiKeys.push_back(value());
        } else if (arg == "--stage-seconds") {
            a.options.stageSeconds = ToNumber(arg, value());
            if (a.options.stageSeconds < 0) Fail("--stage-seconds must not be negative");
        } else if (arg == "--rate-limit") {
            a.options.rateLimit = static_cast<int>(ToWhole(arg, value(), 1, 1000000000));
        } else if (arg == "--connections-per-address") {
            // Zero is let through here, unlike for --rate-limit, because it means no bound.
            a.options.connectionsPerAddress = static_cast<int>(ToWhole(arg, value(), 0, 1000000));
        } else if (arg == "--image-width") {
            a.options.imageWidth = static_cast<int>(ToWhole(arg, value(), 64, 16384));
        } else if (arg == "--access-log") {
            a.options.accessLog = value();
            if (a.options.accessLog.empty()) Fail("--access-log needs a file or -");
        } else if (arg == "--trusted-proxy") {
            a.options.trustedProxies.push_back(value());
            try {
                // Built only for its constructor, which throws on an address it does not accept.
                // Earlier addresses passed this check when they were added, so the newest one is
                // enough.
                service::ClientAddress check({a.options.trustedProxies.back()});
            } catch (const std::invalid_argument& e) {
                Fail(std::string("--trusted-proxy: ") + e.what());
            }
        } else if (arg == "--stop-seconds") {
            a.stopSeconds = ToNumber(arg, value());
            // Zero is allowed and makes main's wait run out at once unless the stop is already
            // done. The upper limit is one day, 24 * 3600 = 86400 seconds.
            if (!(a.stopSeconds >= 0) || a.stopSeconds > 86400) Fail("--stop-seconds must be from 0 to 86400");
        } else if (arg == "--test-hooks") {
            a.options.testHooks = true;
        } else if (arg == "--paint") {
            a.paint = true;
            a.paintPrompt = value();
        } else if (arg == "--paint-gallery") {
            a.galleryFolder = value();
        } else if (arg == "--out") {
            a.paintOut = value();
        } else if (arg == "--style") {
            a.style = static_cast<int>(ToWhole(arg, value(), 0, 2147483647));
        } else if (arg == "--seed") {
            // The limit is 2^32 - 1, the largest value a uint32_t holds, so the cast cannot wrap.
            a.seed = static_cast<std::uint32_t>(ToWhole(arg, value(), 0, 4294967295LL));
        } else {
            Fail("unknown option " + std::string(arg));
        }
    }
    // A database that outlives the process needs its pictures to outlive it too.
    if (a.options.dataDir.empty() && a.options.database != ":memory:" &&
        !service::IsPostgresAddress(a.options.database)) {
        // Done after the loop because --data may come before or after --db. With --db sky.db and
        // no --data the folder becomes sky.db.files. For memory and PostgreSQL the folder stays
        // empty.
        a.options.dataDir = a.options.database + ".files";
    }
    return a;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args = Parse(argc, argv);
    // The painting modes return before any service is built or signal blocked. The gallery is
    // tested first, so it wins when --paint is given too.
    if (!args.galleryFolder.empty()) {
        try {
            std::cout << service::WritePaintingGallery(args.galleryFolder);
            return 0;
        } catch (const std::exception& error) {
            std::cerr << "skybox-service: " << error.what() << "\n";
            return 1;
        }
    }
    if (args.paint) {
        if (args.paintOut.empty()) Fail("--paint needs --out FILE");
        try {
            std::cout << service::WritePaintingFiles(args.paintPrompt, args.options.imageWidth, args.seed,
                                                     args.paintOut, args.style);
            return 0;
        } catch (const std::exception& error) {
            std::cerr << "skybox-service: " << error.what() << "\n";
            return 1;
        }
    }

    // Block the stop signals in every thread (the service's threads inherit the mask) and wait
    // for them here, so that stopping runs as ordinary code rather than in a signal handler.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Must come before the service is constructed, since a thread takes its mask from the one that
    // creates it. A signal that arrives during start-up stays pending until sigwait collects it.
    // The mask is not lifted again, so a second Ctrl+C does not cut the stop short.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        service::SkyboxService skybox(args.options);
        skybox.Start();
        // std::endl flushes, so a program reading this through a pipe gets the address at once;
        // with port 0 that is how it learns the port.
        std::cout << "listening on " << skybox.BaseUrl() << std::endl;
        if (skybox.CreatedDevelopmentKey()) {
            std::cout << "development API key (shown only now): " << skybox.ApiKeys().front() << std::endl;
        }
        int received = 0;
        sigwait(&stopSignals, &received);
        std::cout << "stopping (" << (received == SIGINT ? "SIGINT" : "SIGTERM") << ")" << std::endl;
        // The stop runs beside a clock: requests and paintings in hand get --stop-seconds, and
        // what is still painting then is handed to the other instances rather than waited for.
        std::mutex mutex;
        std::condition_variable stopped;
        bool done = false;
        // Drain and Stop may block for as long as a painting runs, so they get a thread of their
        // own while main keeps the time. The lambda uses main's locals by reference; main
        // therefore either joins this thread or ends the process without destroying them.
        std::thread stopper([&] {
            skybox.Drain();
            skybox.Stop();
            // `done` changes under the mutex so that the change cannot fall between main's test of
            // it and its going to sleep, which would lose the wake-up.
            std::lock_guard lock(mutex);
            done = true;
            stopped.notify_all();
        });
        std::unique_lock lock(mutex);
        // The predicate covers a stop that finished before the wait began and wake-ups without
        // cause. The result is false only when the time has passed and `done` is still false.
        if (!stopped.wait_for(lock, std::chrono::duration<double>(args.stopSeconds), [&] { return done; })) {
            // Lets the stopper set `done` if it finishes during the hand-back; otherwise it would
            // block on the mutex.
            lock.unlock();
            // The painting threads cannot be interrupted; once handed back nothing of theirs is
            // stored any more, so the process may end under them.
            try {
                skybox.HandBack();
            } catch (const std::exception& error) {
                // nothing is stored any more all the same; the leases run out on their own
                std::cout << "stopped after " << args.stopSeconds << " s; the leases could not be given back ("
                          << error.what() << "): other instances paint those jobs when they run out" << std::endl;
                // _Exit need not flush C streams, so they are flushed by hand first.
                std::fflush(nullptr);
                std::_Exit(1);
            }
            std::cout << "stopped after " << args.stopSeconds
                      << " s: the paintings still running were handed to other instances" << std::endl;
            std::fflush(nullptr);
            // A normal return would destroy `stopper` while it is still joinable, which calls
            // std::terminate, and would destroy the service under its running threads. _Exit skips
            // destructors and exit handlers. The status is 0 because the jobs were handed back;
            // the branch above ends with 1 when that failed.
            std::_Exit(0);
        }
        lock.unlock();
        // `done` was seen under the mutex, so Drain and Stop have returned and this waits only for
        // the thread to end. It must be joined before the locals it refers to go away.
        stopper.join();
        std::cout << "stopped" << std::endl;
        return 0;
    } catch (const std::exception& error) {
        // Errors from building or starting the service end up here, with status 1 and no usage
        // hint.
        std::cerr << "skybox-service: " << error.what() << "\n";
        return 1;
    }
}
