// Decoding a full-size panorama (6144 x 3072 JPEG) on one thread, the step between a finished
// download and the cube-map conversion; a plain copy of the decoded bytes in the same run gives
// the memory-bandwidth scale. PNG rows cover the service's cube faces and depth maps.

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench/common/noisy_panorama.hpp"
#include "engine/io/image_codec.hpp"

namespace {

constexpr int kWidth = vellacor::bench::kNoisyPanoramaWidth;
constexpr int kHeight = vellacor::bench::kNoisyPanoramaHeight;
constexpr double kMegapixels = kWidth * double(kHeight) / 1e6;

using vellacor::bench::NoisyPanoramaRgb;

const std::vector<std::uint8_t>& PanoramaJpeg() { return vellacor::bench::NoisyPanoramaJpeg(); }

void DecodeJpeg(benchmark::State& state, int channels) {
    const auto& jpeg = PanoramaJpeg();
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kWidth) * kHeight * channels);
    for (auto _ : state) {
        engine::DecodeImageInto(jpeg, channels, out);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.counters["MPix/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["jpeg_MB"] = double(jpeg.size()) / 1e6;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(out.size()));
}

void BM_DecodePanoramaJpegRgba(benchmark::State& state) { DecodeJpeg(state, 4); }
void BM_DecodePanoramaJpegRgb(benchmark::State& state) { DecodeJpeg(state, 3); }

// The allocating form, as callers that keep a DecodedImage use it.
void BM_DecodePanoramaJpegRgbaAllocating(benchmark::State& state) {
    const auto& jpeg = PanoramaJpeg();
    for (auto _ : state) {
        auto image = engine::DecodeImage(jpeg, 4);
        benchmark::DoNotOptimize(image.pixels.data());
    }
    state.counters["MPix/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
}

// The scale: copying the decoded RGBA bytes once.
void BM_MemcpyDecodedRgba(benchmark::State& state) {
    const std::size_t size = static_cast<std::size_t>(kWidth) * kHeight * 4;
    std::vector<std::uint8_t> from(size, 1), to(size, 2);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), size);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.counters["MPix/s"] = benchmark::Counter(kMegapixels, benchmark::Counter::kIsIterationInvariantRate);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// A 2048 x 2048 cube face as the service writes it, at the compression level of the argument.
void BM_EncodeCubeFacePng(benchmark::State& state) {
    auto pixels = NoisyPanoramaRgb(2048, 2048);
    std::size_t size = 0;
    const int level = static_cast<int>(state.range(0));
    for (auto _ : state) {
        auto png = engine::EncodePng(pixels.data(), 2048, 2048, 3, level);
        size = png.size();
        benchmark::DoNotOptimize(png.data());
    }
    state.counters["MPix/s"] = benchmark::Counter(2048 * 2048 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["png_MB"] = double(size) / 1e6;
}

void BM_DecodeCubeFacePng(benchmark::State& state) {
    auto pixels = NoisyPanoramaRgb(2048, 2048);
    auto png = engine::EncodePng(pixels.data(), 2048, 2048, 3);
    std::vector<std::uint8_t> out(pixels.size() / 3 * 4);
    for (auto _ : state) {
        engine::DecodeImageInto(png, 4, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MPix/s"] = benchmark::Counter(2048 * 2048 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_DecodePanoramaJpegRgba)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePanoramaJpegRgb)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodePanoramaJpegRgbaAllocating)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MemcpyDecodedRgba)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EncodeCubeFacePng)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DecodeCubeFacePng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
