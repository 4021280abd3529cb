// Painting one 4096 x 2048 panorama with its depth map (all workers, two and one thread), encoding it,
// and status polls per second on loopback from 16 concurrent keep-alive clients.

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/async/worker_pool.hpp"
#include "engine/io/image_codec.hpp"
#include "service/panorama_painter.hpp"
#include "service/skybox_service.hpp"

namespace {

// Times painting and encoding a panorama separately, then the cost of asking a running service
// about a request. The first two benchmarks call the painter and the codecs directly and prepare
// their input before the timed loop. The polling benchmark starts a service inside the process,
// creates one request over HTTP, and has client threads ask for that same request in every
// iteration. The painting benchmark changes the thread count of the shared worker pool, so it puts
// the old count back when it is done.
constexpr int kWidth = 4096;

void PaintPanoramaAndDepth(benchmark::State& state) {
    const auto threads = static_cast<unsigned>(state.range(0));
    const unsigned before = engine::WorkerPool::ThreadCount();
    // Argument 0 keeps the pool at the size it already has; 2 and 1 override it for this run only.
    if (threads > 0) engine::WorkerPool::SetThreadCount(threads);
    service::PanoramaPainter painter(
        service::SceneRecipe::FromText("sunset over the ocean with mountains and a city", "", {}), 7);
    for (auto _ : state) {
        auto rgb = painter.PaintRgb8(kWidth);
        auto depth = painter.PaintDepth16(kWidth / 2);
        benchmark::DoNotOptimize(rgb.data());
        benchmark::DoNotOptimize(depth.data());
    }
    // 4096 x 4096 / 2 is 8,388,608, so each iteration counts as about 8.39 MPix. The pixels of the
    // smaller depth map are not included.
    const double pixels = static_cast<double>(kWidth) * kWidth / 2;
    state.counters["MPix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    // Read before the pool is restored, so it reports the count that did the painting, for
    // argument 0 too.
    state.counters["threads"] = engine::WorkerPool::ThreadCount();
    if (threads > 0) engine::WorkerPool::SetThreadCount(before);
}
BENCHMARK(PaintPanoramaAndDepth)->Arg(0)->Arg(2)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the service adds after painting: the JPEG panorama and the PNG depth map.
void EncodePanoramaAndDepth(benchmark::State& state) {
    service::PanoramaPainter painter(service::SceneRecipe::FromText("desert city", "", {}), 7);
    auto rgb = painter.PaintRgb8(kWidth);
    // Painting and the reduction to 8 bits stay outside the timing. The depth map is 2048 x 1024,
    // which must match the size given to EncodePng below.
    auto depth = service::DepthTo8Bit(painter.PaintDepth16(kWidth / 2));
    for (auto _ : state) {
        auto jpeg = engine::EncodeJpeg(rgb.data(), kWidth, kWidth / 2, 3, 90);
        auto png = engine::EncodePng(depth.data(), kWidth / 2, kWidth / 4, 1);
        benchmark::DoNotOptimize(jpeg.data());
        benchmark::DoNotOptimize(png.data());
    }
}
BENCHMARK(EncodePanoramaAndDepth)->Unit(benchmark::kMillisecond)->UseRealTime();

void StatusPolls16Clients(benchmark::State& state) {
    service::ServiceOptions options;
    options.stageSeconds = 0;
    options.imageWidth = 256;
    // A reply other than 200 fails the run, so the limit lies far above the 5 x 6,400 = 32,000
    // timed polls.
    options.rateLimit = 1 << 30;
    options.apiKeys = {"bench-key"};
    service::SkyboxService skybox(options);
    const int port = skybox.Start();
    httplib::Headers auth{{"x-api-key", "bench-key"}};
    std::string id;
    {
        httplib::Client setup("127.0.0.1", port);
        auto created = setup.Post("/api/v1/skybox", auth, "prompt=lake", "application/x-www-form-urlencoded");
        id = std::to_string(nlohmann::json::parse(created->body)["id"].get<int>());
        setup.Get(("/api/v1/imagine/requests/" + id).c_str(), auth);
    }
    const std::string path = "/api/v1/imagine/requests/" + id;
    constexpr int kClients = 16;
    constexpr int kPollsEach = 400;
    std::int64_t total = 0;
    for (auto _ : state) {
        std::atomic<int> failures{0};
        std::vector<std::thread> clients;
        for (int c = 0; c < kClients; ++c) {
            // Capturing by reference holds because every thread is joined before these locals go
            // away. Each thread owns its client, and connecting is part of the measured time.
            clients.emplace_back([&] {
                httplib::Client client("127.0.0.1", port);
                client.set_keep_alive(true);
                client.set_tcp_nodelay(true);
                for (int i = 0; i < kPollsEach; ++i) {
                    auto r = client.Get(path.c_str(), auth);
                    if (!r || r->status != 200) ++failures;
                }
            });
        }
        for (auto& t : clients) t.join();
        if (failures) state.SkipWithError("a poll failed");
        total += kClients * kPollsEach;
    }
    state.counters["polls/s"] = benchmark::Counter(static_cast<double>(total), benchmark::Counter::kIsRate);
}
// The polling happens in other threads while this one waits in join, so the rate has to come from
// wall-clock time, not this thread's CPU time.
BENCHMARK(StatusPolls16Clients)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
