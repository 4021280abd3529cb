// vellacor-app from launch to its first frame with the UI (the menu, as a plain start shows
// it), timed from the spawn of the process to the log line the app writes once that frame is
// finished ("first frame with the UI after N ms"; N, the app's own count from the kernel's
// start time, is the `app_ms` counter). Headless (EGL, llvmpipe) and in a window under Xvfb;
// `warm` starts reuse one cache folder (the embedded service's database and pictures are
// there from the first run), `cold` ones start from an empty folder each time.
//
// Run: build/release/bench/startup/bench_startup --benchmark_repetitions=7
//        --benchmark_report_aggregates_only=true   (taskset -c 0,1 for two cores)

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
constexpr const char* kMarker = "first frame with the UI after ";

std::filesystem::path MakeFolder(const std::string& label) {
    std::string pattern = (std::filesystem::temp_directory_path() / (label + "-XXXXXX")).string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
    return pattern;
}

// One X server for the windowed runs, started on first use.
class Display {
public:
    static const std::string& Name() {
        static Display display;
        return display.name_;
    }

private:
    Display() {
        server_ = std::make_unique<support::ChildProcess>(
            "/usr/bin/Xvfb",
            std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, "");
        if (server_->ReadUntil([&] { return server_->Stdout().find('\n') != std::string::npos; }, 15s)) {
            name_.assign(1, ':').append(server_->Stdout().substr(0, server_->Stdout().find('\n')));
        }
    }
    ~Display() {
        if (!server_) return;
        server_->Signal(SIGTERM);
        server_->Wait(10s);
    }
    std::unique_ptr<support::ChildProcess> server_;
    std::string name_;
};

struct Run {
    bool shown = false;
    double seconds = 0;  // from the spawn to the line
    double appMs = 0;    // what the line says
    std::string log;
};

// Launches the app (the menu), waits for the line, then ends it.
Run Launch(const std::filesystem::path& home, const std::filesystem::path& cache, bool windowed) {
    std::vector<std::string> environment{"SDL_AUDIODRIVER=dummy", "HOME=" + home.string(),
                                         "XDG_CONFIG_HOME=" + (home / "config").string(),
                                         "VELLACOR_CACHE_DIR=" + cache.string(), "PATH=/usr/bin:/bin"};
    std::vector<std::string> arguments{"--size", "1280x720"};
    if (windowed) {
        environment.push_back("DISPLAY=" + Display::Name());
    } else {
        arguments.push_back("--headless");
    }
    Run run;
    const auto start = Clock::now();
    support::ChildProcess app(VELLACOR_APP_PATH, arguments, environment, home.string());
    run.shown = app.ReadUntil([&] { return app.Stderr().find(kMarker) != std::string::npos; }, 120s);
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    app.Signal(SIGTERM);
    app.Wait(60s);
    run.log = app.Stderr();
    if (run.shown) run.appMs = std::atof(run.log.c_str() + run.log.find(kMarker) + std::string(kMarker).size());
    return run;
}

void Startup(benchmark::State& state, bool windowed, bool warm) {
    if (windowed && Display::Name().empty()) {
        state.SkipWithError("Xvfb could not start a display (apt-get install xvfb)");
        return;
    }
    const auto home = MakeFolder("bench-startup");
    // A warm start finds what a first start left in the cache folder.
    if (warm) Launch(home, home / "cache", windowed);
    double appMs = 0;
    int runs = 0;
    for (auto _ : state) {
        auto run = Launch(home, warm ? home / "cache" : home / ("cache-" + std::to_string(runs)), windowed);
        if (!run.shown) {
            state.SkipWithError(("no first frame within 120 s: " + run.log).c_str());
            break;
        }
        state.SetIterationTime(run.seconds);
        appMs += run.appMs;
        ++runs;
    }
    if (runs) state.counters["app_ms"] = appMs / runs;
    std::filesystem::remove_all(home);
}

void BM_StartupHeadlessWarm(benchmark::State& state) { Startup(state, false, true); }
void BM_StartupHeadlessCold(benchmark::State& state) { Startup(state, false, false); }
void BM_StartupWindowedWarm(benchmark::State& state) { Startup(state, true, true); }
void BM_StartupWindowedCold(benchmark::State& state) { Startup(state, true, false); }

}  // namespace

BENCHMARK(BM_StartupHeadlessWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartupHeadlessCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartupWindowedWarm)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StartupWindowedCold)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
