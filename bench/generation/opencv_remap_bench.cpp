// The conversion's peer: OpenCV's remap of the same panorama to six 2048 faces through maps
// computed once (fixed-point, as convertMaps makes them), bilinear, wrapping around, on the same
// number of threads as the CPU conversion.

#include <benchmark/benchmark.h>

#include <array>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/generation/bench_panorama.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"

namespace {
using vellacor::PanoramicToCubemap;
namespace bench = vellacor::bench;

struct RemapSetup {
    cv::Mat panorama;
    std::array<cv::Mat, 6> mapXY, mapA, faces;

    RemapSetup() {
        static std::vector<std::uint8_t> pixels = bench::MakeBenchPanorama();
        panorama = cv::Mat(bench::kPanoramaHeight, bench::kPanoramaWidth, CV_8UC4, pixels.data());
        const int size = bench::kFaceSize;
        for (int f = 0; f < 6; ++f) {
            cv::Mat mx(size, size, CV_32FC1), my(size, size, CV_32FC1);
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    glm::vec2 uv = PanoramicToCubemap::ConvertDirectionToUV(
                        PanoramicToCubemap::GetDirectionForCubemapFace(x, y, size, f));
                    float u = uv.x - std::floor(uv.x);
                    // OpenCV rows start at the top; texture rows at the bottom (v = 0).
                    mx.at<float>(y, x) = u * float(bench::kPanoramaWidth) - 0.5f;
                    my.at<float>(y, x) = (1.0f - uv.y) * float(bench::kPanoramaHeight) - 0.5f;
                }
            }
            cv::convertMaps(mx, my, mapXY[std::size_t(f)], mapA[std::size_t(f)], CV_16SC2);
            faces[std::size_t(f)].create(size, size, CV_8UC4);
        }
    }
};

RemapSetup& Setup() {
    static RemapSetup setup;
    return setup;
}

void BM_OpenCvRemap(benchmark::State& state) {
    cv::setNumThreads(int(state.range(0)));
    auto& s = Setup();
    for (auto _ : state) {
        for (std::size_t f = 0; f < 6; ++f) {
            cv::remap(s.panorama, s.faces[f], s.mapXY[f], s.mapA[f], cv::INTER_LINEAR, cv::BORDER_WRAP);
        }
        benchmark::DoNotOptimize(s.faces[0].data);
    }
    state.SetItemsProcessed(state.iterations() * 6 * bench::kFaceSize * bench::kFaceSize);
}
BENCHMARK(BM_OpenCvRemap)
    ->Arg(1)
    ->Arg(int(std::max(1u, std::thread::hardware_concurrency())))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
