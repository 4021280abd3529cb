// A panorama (6144 x 3072 JPEG) served by the download cache: DownloadTextureAsync on a warm
// cache (the "file://" read, the decode on a worker, the texture built from the decoded pixels)
// against decoding the same bytes directly in memory, in the same run. The difference is what
// the cache path costs on top of the decode itself.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <asio/io_context.hpp>

#include "bench/common/noisy_panorama.hpp"
#include "engine/async/main_thread.hpp"
#include "engine/core/application.hpp"
#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/client/rest.hpp"

namespace {

constexpr int kWidth = vellacor::bench::kNoisyPanoramaWidth;
constexpr int kHeight = vellacor::bench::kNoisyPanoramaHeight;
constexpr double kMegapixels = kWidth * double(kHeight) / 1e6;

const std::vector<std::uint8_t>& PanoramaJpeg() { return vellacor::bench::NoisyPanoramaJpeg(); }

void BM_DecodePanoramaDirect(benchmark::State& state) {
    const auto& jpeg = PanoramaJpeg();
    for (auto _ : state) {
        engine::DecodedImage image = engine::DecodeImage(jpeg, 0);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["MPix/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["jpeg_MB"] = double(jpeg.size()) / 1e6;
}

void BM_DownloadTextureWarmCache(benchmark::State& state) {
    const auto& jpeg = PanoramaJpeg();
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("vellacor-bench-client-" + std::to_string(getpid()));
    engine::Application::SetTemporaryCachePath(cache);
    engine::fs::WriteAllBytes(std::filesystem::path(vellacor::Rest::DownloadCacheDirectory()) / "bench_pano.jpg",
                              jpeg);
    asio::io_context io;
    engine::MainThread::Initialize(io);
    // The address is never contacted: the cache entry of its file name answers.
    const std::string url = "https://api.vellacor.dev/files/bench_pano.jpg?token=bench";
    for (auto _ : state) {
        auto task = vellacor::Rest::DownloadTextureAsync(url);
        if (!engine::MainThread::RunUntil([&] { return task.IsCompleted(); }, std::chrono::seconds(30))) {
            state.SkipWithError("download did not complete");
            break;
        }
        engine::Ref<engine::Texture2D> texture = task.Result();
        if (!texture || texture->Width() != kWidth) {
            state.SkipWithError("no texture");
            break;
        }
        benchmark::DoNotOptimize(texture->RawData().data());
        engine::Object::DestroyImmediate(texture);
    }
    io.poll();
    engine::MainThread::Shutdown();
    engine::Application::SetTemporaryCachePath({});
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
    state.counters["MPix/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

}  // namespace

BENCHMARK(BM_DecodePanoramaDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DownloadTextureWarmCache)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
