// The conversion's peer: OpenCV's remap of the same panorama (the same bytes, RGBA or RGB) to six
// 2048 faces through maps computed once from the same formulas (fixed-point, as convertMaps makes
// them), bilinear, wrapping around, on the same number of threads as the CPU conversion. The maps
// are built outside the timing, as the conversion's own tables are warm after its first call.

#include <benchmark/benchmark.h>

#include <array>
#include <thread>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "engine/async/usable_cpus.hpp"
#include "bench/generation/bench_panorama.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"

namespace {
using vellacor::PanoramicToCubemap;
namespace bench = vellacor::bench;

struct RemapSetup {
    cv::Mat panorama, panoramaRgb;
    std::array<cv::Mat, 6> mapXY, mapA, faces, facesRgb;

    RemapSetup() {
        static std::vector<std::uint8_t> pixels = bench::MakeBenchPanorama();
        static std::vector<std::uint8_t> rgb = bench::WithoutAlpha(pixels);
        panorama = cv::Mat(bench::kPanoramaHeight, bench::kPanoramaWidth, CV_8UC4, pixels.data());
        panoramaRgb = cv::Mat(bench::kPanoramaHeight, bench::kPanoramaWidth, CV_8UC3, rgb.data());
        const int size = bench::kFaceSize;
        for (int f = 0; f < 6; ++f) {
            cv::Mat mx(size, size, CV_32FC1), my(size, size, CV_32FC1);
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    glm::vec2 uv = PanoramicToCubemap::ConvertDirectionToUV(
                        PanoramicToCubemap::GetDirectionForCubemapFace(x, y, size, f));
                    float u = uv.x - std::floor(uv.x);
                    // The Mat wraps the texture's bytes as they are, first row first: row v * height
                    // - 1/2 of both is the same panorama row (the texture's rows run bottom first,
                    // and so does this Mat's picture, upside down, which costs neither side anything).
                    mx.at<float>(y, x) = u * float(bench::kPanoramaWidth) - 0.5f;
                    my.at<float>(y, x) = uv.y * float(bench::kPanoramaHeight) - 0.5f;
                }
            }
            cv::convertMaps(mx, my, mapXY[std::size_t(f)], mapA[std::size_t(f)], CV_16SC2);
            faces[std::size_t(f)].create(size, size, CV_8UC4);
            facesRgb[std::size_t(f)].create(size, size, CV_8UC3);
        }
    }
};

RemapSetup& Setup() {
    static RemapSetup setup;
    return setup;
}

// Six faces into Mats allocated once (so OpenCV does not pay the first-touch page faults of new
// face memory, which the conversion does).
void RemapFaces(benchmark::State& state, const cv::Mat& panorama, std::array<cv::Mat, 6>& faces) {
    cv::setNumThreads(int(state.range(0)));
    auto& s = Setup();
    for (auto _ : state) {
        for (std::size_t f = 0; f < 6; ++f) {
            cv::remap(panorama, faces[f], s.mapXY[f], s.mapA[f], cv::INTER_LINEAR, cv::BORDER_WRAP);
        }
        benchmark::DoNotOptimize(faces[0].data);
    }
    state.SetItemsProcessed(state.iterations() * 6 * bench::kFaceSize * bench::kFaceSize);
}

void BM_OpenCvRemap(benchmark::State& state) { RemapFaces(state, Setup().panorama, Setup().faces); }
void BM_OpenCvRemapRgb(benchmark::State& state) { RemapFaces(state, Setup().panoramaRgb, Setup().facesRgb); }

void Threads(benchmark::internal::Benchmark* b) {
    b->Arg(1)->Arg(int(engine::UsableCpus()))->Unit(benchmark::kMillisecond)->UseRealTime();
}
BENCHMARK(BM_OpenCvRemap)->Apply(Threads);
BENCHMARK(BM_OpenCvRemapRgb)->Apply(Threads);

}  // namespace
