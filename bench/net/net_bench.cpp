// Web requests against plain libcurl on loopback, and the memory that bodies cost.
//
// - Gets2000: 2,000 sequential GETs of a 1 KiB body through WebRequest (the Asio-driven multi
//   handle) and, in the same iteration, through plain libcurl: one easy handle reused for all
//   2,000 (curl_easy_perform, its own connection kept alive) and a fresh easy handle per request
//   sharing one connection cache (CURLSH). Counters: microseconds per GET and ours / curl.
// - Concurrent64x4MiB: 64 downloads of 4 MiB at once into DownloadHandlerBuffers; throughput and
//   the peak resident memory above the start, against the 256 MiB the buffers hold at the end.
// - StreamToFile: one 2 GiB body into a DownloadHandlerFile; the peak resident memory above the
//   start shows that the body never collects in memory.
//
// The server is cpp-httplib in this process, serving bodies from one static buffer so that its
// own memory does not grow with the responses.

#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <asio/io_context.hpp>

#include "engine/async/main_thread.hpp"
#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/download_handler_file.hpp"
#include "engine/net/web_request.hpp"

namespace {
using Clock = std::chrono::steady_clock;

// Measures an HTTP client against plain libcurl, and the resident memory that large downloads
// cost, using a server inside the same process. main starts the server, publishes it through
// gServer and sets up the main loop before any benchmark runs. Requests through WebRequest
// progress while the calling thread drives that loop, and the memory benchmarks take their samples
// from the loop's stop condition. As server and client share one process, resident memory covers
// both.
constexpr std::size_t kSmall = 1024;
constexpr std::size_t kMedium = 4u << 20;
// The ull suffix matters: 2 shifted by 30 is 2,147,483,648, one more than a 32-bit int can hold.
constexpr std::uint64_t kLarge = 2ull << 30;

// One buffer, built on first use and only read afterwards, so the server's worker threads can
// share it without a lock. It must stay larger than the 256 KiB piece that the streaming handler
// cuts from it.
const std::string& Payload() {
    static const std::string bytes(4u << 20, 'p');
    return bytes;
}

// The constructor returns only once the server is accepting connections, so a benchmark can send
// its first request at once. The destructor stops the server and waits for its thread.
struct Server {
    Server() {
        // A worker stays with a connection for as long as it is kept alive, so the pool has to
        // exceed the 64 simultaneous downloads; 80 leaves 16 for other open connections.
        server.new_task_queue = [] { return new httplib::ThreadPool(80); };
        // One reused connection carries thousands of requests in a run. A low limit would make the
        // server close it midway and add reconnects to the timing.
        server.set_keep_alive_max_count(1000000);
        server.set_keep_alive_timeout(30);
        server.set_tcp_nodelay(true);  // else Nagle holds each body for a delayed ACK
        server.Get("/small", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(Payload().data(), kSmall, "application/octet-stream");
        });
        auto stream = [](std::uint64_t size) {
            // The size is captured by value because the handler outlives this call to the factory.
            return [size](const httplib::Request&, httplib::Response& res) {
                res.set_content_provider(
                    size, "application/octet-stream",
                    [](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                        // The library calls the provider again with a new offset until the whole
                        // body is sent, so each call may write just a piece.
                        std::size_t piece = std::min<std::size_t>(length, 256 * 1024);
                        // Maps any offset to a start from which a whole piece still fits. With a
                        // full piece the modulus is 4,194,304 - 262,144 + 1 = 3,932,161, so offset
                        // 4,194,304 starts at 262,143, and the largest start, 3,932,160, ends
                        // exactly at the end of the buffer.
                        std::size_t start = offset % (Payload().size() - piece + 1);
                        return sink.write(Payload().data() + start, piece);
                    });
            };
        };
        server.Get("/medium", stream(kMedium));
        server.Get("/large", stream(kLarge));
        port = server.bind_to_any_port("127.0.0.1");
        // listen_after_bind blocks until the server stops, hence its own thread. The port is
        // already known by then, because binding is a separate, earlier step.
        thread = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Server() {
        // Stopping makes the listening call return, which lets join finish. Destroying a thread
        // that is still joinable would terminate the process.
        server.stop();
        thread.join();
    }
    std::string Url(const char* path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }
    httplib::Server server;
    int port = 0;
    std::thread thread;
};

// Not owned: it points at the Server in main, since benchmark functions take no argument that
// could carry it.
Server* gServer = nullptr;

// The second number in statm is the resident size in pages, so 25,600 pages of 4,096 bytes make
// 100 MiB. If the file can't be opened or parsed, the result is 0.
std::size_t ResidentBytes() {
    long pages = 0, resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return static_cast<std::size_t>(resident) * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Runs the main loop until `done`, sampling resident memory about every millisecond.
std::size_t RunSampling(const std::function<bool()>& done) {
    std::size_t peak = ResidentBytes();
    auto next = Clock::now();
    engine::MainThread::RunUntil(
        [&] {
            // The loop may test its condition far more often than once a millisecond. Reading
            // statm each time would slow the transfer being measured, so early calls skip it.
            if (Clock::now() >= next) {
                peak = std::max(peak, ResidentBytes());
                next = Clock::now() + std::chrono::milliseconds(1);
            }
            return done();
        },
        std::chrono::minutes(5));
    // One last reading covers growth since the latest sample.
    return std::max(peak, ResidentBytes());
}

// Returning the full byte count tells libcurl that the data was consumed; any other count would
// fail the transfer. Without a callback libcurl would write the body to stdout.
std::size_t Discard(char*, std::size_t size, std::size_t count, void*) { return size * count; }

double OursPerGet(const std::string& url, int count) {
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        auto request = engine::WebRequest::Get(url);
        auto task = request->SendWebRequest();
        // The request advances while this loop runs, so each GET finishes before the next is made.
        engine::MainThread::RunUntil([&] { return task.IsCompleted(); });
        if (request->Result() != engine::WebRequestResult::Success) throw std::runtime_error(request->Error());
    }
    // Total microseconds over the count: 2,000 requests in 0.1 s give 50. Creating and destroying
    // each request is included.
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
}

double CurlReusedPerGet(const std::string& url, int count) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
    // Keeps libcurl from using signals, which matters in a process that also runs server threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        if (curl_easy_perform(easy) != CURLE_OK) throw std::runtime_error("curl failed");
    }
    double result = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
    curl_easy_cleanup(easy);
    return result;
}

double CurlFreshPerGet(const std::string& url, int count) {
    CURLSH* share = curl_share_init();
    // Only the connection cache is shared. No lock callbacks are set, so the share has to stay on
    // one thread.
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    auto start = Clock::now();
    for (int i = 0; i < count; ++i) {
        CURL* easy = curl_easy_init();
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Discard);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_SHARE, share);
        if (curl_easy_perform(easy) != CURLE_OK) throw std::runtime_error("curl failed");
        // Cleaning up the handle leaves its connection in the share for the next one. The share
        // itself is released last, once no handle uses it.
        curl_easy_cleanup(easy);
    }
    double result = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / count;
    curl_share_cleanup(share);
    return result;
}

void Gets2000(benchmark::State& state) {
    std::string url = gServer->Url("/small");
    OursPerGet(url, 20);  // connections up, caches warm
    CurlReusedPerGet(url, 20);
    double ours = 0, reused = 0, fresh = 0;
    for (auto _ : state) {
        // All three clients run in every iteration, so a change in machine load tends to touch
        // them alike. The benchmark's own time is their sum; the counters hold the separate
        // results.
        ours += OursPerGet(url, 2000);
        reused += CurlReusedPerGet(url, 2000);
        fresh += CurlFreshPerGet(url, 2000);
    }
    auto n = static_cast<double>(state.iterations());
    state.counters["ours_us"] = ours / n;
    state.counters["curl_reused_us"] = reused / n;
    state.counters["curl_fresh_us"] = fresh / n;
    // The totals cover equally many requests, so they divide directly: 150 against 100 gives 1.5,
    // and a value above 1 means WebRequest was slower.
    state.counters["ratio_vs_reused"] = ours / reused;
    state.counters["ratio_vs_fresh"] = ours / fresh;
}
BENCHMARK(Gets2000)->Unit(benchmark::kMillisecond)->Iterations(3);

void Concurrent64x4MiB(benchmark::State& state) {
    std::string url = gServer->Url("/medium");
    double peakRatio = 0;
    for (auto _ : state) {
        // Taken before the requests exist, so that their own memory counts towards the growth.
        std::size_t base = ResidentBytes();
        std::vector<std::unique_ptr<engine::WebRequest>> requests;
        std::vector<engine::Task<void>> tasks;
        for (int i = 0; i < 64; ++i) {
            requests.push_back(engine::WebRequest::Get(url));
            tasks.push_back(requests.back()->SendWebRequest());
        }
        std::size_t peak = RunSampling([&] {
            // Stops at the first unfinished task; the wait ends when all 64 have completed.
            for (auto& task : tasks) {
                if (!task.IsCompleted()) return false;
            }
            return true;
        });
        std::uint64_t held = 0;
        for (auto& request : requests) {
            if (request->Result() != engine::WebRequestResult::Success) {
                state.SkipWithError(request->Error().c_str());
                return;
            }
            held += request->GetDownloadHandler()->Data().size();
        }
        // Growth relative to the bytes the handlers hold: a peak 320 MiB above the start with 256
        // MiB held gives 1.25.
        double ratio = static_cast<double>(peak - base) / static_cast<double>(held);
        peakRatio = std::max(peakRatio, ratio);
        // Each iteration overwrites these two counters, so they show the last one, while peakRatio
        // keeps the worst.
        state.counters["peak_MiB_above_start"] = static_cast<double>(peak - base) / (1 << 20);
        state.counters["held_MiB"] = static_cast<double>(held) / (1 << 20);
    }
    state.counters["peak_over_held_worst"] = peakRatio;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 64 * kMedium);
}
BENCHMARK(Concurrent64x4MiB)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void StreamToFile(benchmark::State& state) {
    auto path = std::filesystem::temp_directory_path() / "vellacor_bench_net_stream.bin";
    for (auto _ : state) {
        std::size_t base = ResidentBytes();
        auto request = std::make_unique<engine::WebRequest>(gServer->Url("/large"), "GET");
        request->SetDownloadHandler(std::make_unique<engine::DownloadHandlerFile>(path));
        auto task = request->SendWebRequest();
        std::size_t peak = RunSampling([&] { return task.IsCompleted(); });
        // The file size is read only after a successful result, since file_size throws when there
        // is no file. Comparing it with the expected length also catches a body that was cut
        // short.
        if (request->Result() != engine::WebRequestResult::Success ||
            std::filesystem::file_size(path) != kLarge) {
            state.SkipWithError(("stream failed: " + request->Error()).c_str());
            break;
        }
        state.counters["peak_MiB_above_start"] = static_cast<double>(peak - base) / (1 << 20);
        state.counters["body_MiB"] = static_cast<double>(kLarge) / (1 << 20);
        std::filesystem::remove(path);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kLarge));
}
BENCHMARK(StreamToFile)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // libcurl's global setup comes before the server thread starts and before any handle is made.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Server server;
    gServer = &server;
    {
        // Gone before the server stops, so that its kept-alive connections close first.
        asio::io_context io;
        // The loop object has to outlive its use by MainThread, so Shutdown comes before the end
        // of this scope.
        engine::MainThread::Initialize(io);
        benchmark::RunSpecifiedBenchmarks();
        engine::MainThread::Shutdown();
    }
    benchmark::Shutdown();
    return 0;
}
