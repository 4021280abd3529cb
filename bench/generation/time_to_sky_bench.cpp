// Time to sky: the generator's DownloadResultAsync of a finished skybox whose 6144 x 3072 JPEG
// panorama and 3072 x 1536 depth PNG are already in the download cache, up to the moment the sky
// and depth materials are applied, against the work it cannot avoid measured alone in the same
// run: decoding the two images and converting the panorama to 2048-pixel cube faces. The two
// downloads decode at the same time on worker threads, so the whole can come in under the sum.
// BM_TimeToSky also reports when the first sky (the preview) was on the scene's sky material
// ("first_sky_ms"); the iteration's time is the full sky's. Its panorama is written as our
// service writes it (a restart marker every row of blocks) or without restart markers, as other
// encoders write it. The first argument is the number of threads (WorkerPool::SetThreadCount;
// 0 is every hardware thread).

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <nlohmann/json.hpp>

#include "engine/async/main_thread.hpp"
#include "engine/async/usable_cpus.hpp"
#include "engine/async/worker_pool.hpp"
#include "engine/core/application.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/io/jpeg_band_decoder.hpp"
#include "engine/render/buffer_allocator.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/generation/panorama_sky_decoder.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/generation/vellacor_skybox_mesh.hpp"

namespace {

constexpr int kWidth = 6144;
constexpr int kHeight = 3072;
constexpr int kFace = 2048;
const std::string kPanoramaName = "time-to-sky-panorama.jpg";
const std::string kPlainPanoramaName = "time-to-sky-panorama-plain.jpg";
const std::string kDepthName = "time-to-sky-depth.png";

// Sky-like gradients with per-pixel noise, so that the files are not trivially compressible.
std::vector<std::uint8_t> Picture(int width, int height, int channels, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> noise(-20, 20);
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * std::size_t(channels));
    std::size_t i = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int base[3] = {40 + 180 * y / height, 90 + 120 * x / width, 220 - 150 * y / height};
            for (int c = 0; c < channels; ++c) {
                pixels[i++] = std::uint8_t(std::clamp(base[c] + noise(random), 0, 255));
            }
        }
    }
    return pixels;
}

const std::vector<std::uint8_t>& PanoramaPixels() {
    static const auto pixels = Picture(kWidth, kHeight, 3, 42);
    return pixels;
}

// As the reference service writes its panoramas: a restart marker every row of blocks.
const std::vector<std::uint8_t>& PanoramaJpeg() {
    static const auto jpeg = engine::EncodeJpeg(PanoramaPixels().data(), kWidth, kHeight, 3, 90, 1);
    return jpeg;
}

// The same picture without restart markers.
const std::vector<std::uint8_t>& PlainPanoramaJpeg() {
    static const auto jpeg = engine::EncodeJpeg(PanoramaPixels().data(), kWidth, kHeight, 3, 90);
    return jpeg;
}

const std::vector<std::uint8_t>& DepthPng() {
    static const auto png = [] {
        auto pixels = Picture(kWidth / 2, kHeight / 2, 1, 7);
        return engine::EncodePng(pixels.data(), kWidth / 2, kHeight / 2, 1);
    }();
    return png;
}

// Decodes as the download handler does: the file's channels, bottom row first.
engine::Ref<engine::Texture2D> Decode(const std::vector<std::uint8_t>& bytes) {
    const engine::ImageInfo info = engine::ReadImageInfo(bytes);
    const int channels = info.channels == 4 ? 4 : 3;
    std::vector<std::uint8_t> pixels(std::size_t(info.width) * std::size_t(info.height) * std::size_t(channels));
    engine::DecodeImageInto(bytes, channels, pixels, true);
    return engine::Texture2D::FromPixels(info.width, info.height,
                                         channels == 4 ? engine::TextureFormat::RGBA32 : engine::TextureFormat::RGB24,
                                         std::move(pixels));
}

void UseThreads(benchmark::State& state) {
    const unsigned threads = state.range(0) == 0 ? engine::UsableCpus() : unsigned(state.range(0));
    engine::WorkerPool::SetThreadCount(threads);
    state.counters["threads"] = threads;
}

// The peer of the time to sky: the whole decode on one thread (TurboJPEG), as texture downloads
// decode. Arg 1: the file without restart markers.
void BM_DecodePanoramaAlone(benchmark::State& state) {
    const auto& jpeg = state.range(0) == 0 ? PanoramaJpeg() : PlainPanoramaJpeg();
    state.counters["bytes"] = double(jpeg.size());
    for (auto _ : state) {
        auto texture = Decode(jpeg);
        benchmark::DoNotOptimize(texture->RawData().data());
    }
}

// The same file decoded in bands on `threads` threads, and at a reduced scale (Arg 2: 1, 4 or 8).
void BM_DecodePanoramaInBands(benchmark::State& state) {
    UseThreads(state);
    const int scale = int(state.range(1));
    const engine::JpegBandDecoder decoder(PanoramaJpeg());
    engine::Buffer<std::uint8_t> pixels(std::size_t(decoder.ScaledWidth(scale)) *
                                        std::size_t(decoder.ScaledHeight(scale)) * 3);
    for (auto _ : state) {
        decoder.Decode(3, scale, pixels, true);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void BM_DecodeDepthAlone(benchmark::State& state) {
    for (auto _ : state) {
        auto texture = Decode(DepthPng());
        benchmark::DoNotOptimize(texture->RawData().data());
    }
}

void BM_ConvertAlone(benchmark::State& state) {
    UseThreads(state);
    auto panorama = Decode(PanoramaJpeg());
    vellacor::PanoramicToCubemap::Convert(panorama, kFace);  // the face tables, built once per size
    for (auto _ : state) {
        auto cube = vellacor::PanoramicToCubemap::Convert(panorama, kFace);
        benchmark::DoNotOptimize(cube->FacePixels(0).data());
    }
}

// The anchor: the three steps one after the other.
void BM_DecodeAndConvertInSequence(benchmark::State& state) {
    UseThreads(state);
    vellacor::PanoramicToCubemap::Convert(Decode(PanoramaJpeg()), kFace);
    for (auto _ : state) {
        auto panorama = Decode(PanoramaJpeg());
        auto depth = Decode(DepthPng());
        auto cube = vellacor::PanoramicToCubemap::Convert(panorama, kFace);
        benchmark::DoNotOptimize(cube->FacePixels(0).data());
        benchmark::DoNotOptimize(depth->RawData().data());
    }
}

void BM_TimeToSky(benchmark::State& state) {
    UseThreads(state);
    const std::filesystem::path cache =
        std::filesystem::temp_directory_path() / ("vellacor-bench-time-to-sky-" + std::to_string(getpid()));
    engine::Application::SetTemporaryCachePath(cache);
    const std::filesystem::path folder = vellacor::Rest::DownloadCacheDirectory();
    engine::fs::WriteAllBytes(folder / kPanoramaName, PanoramaJpeg());
    engine::fs::WriteAllBytes(folder / kPlainPanoramaName, PlainPanoramaJpeg());
    engine::fs::WriteAllBytes(folder / kDepthName, DepthPng());

    asio::io_context io;
    engine::MainThread::Initialize(io);
    engine::SceneManager::Reset();
    // The scene of the app: the generator, its depth mesh and the two templates.
    auto meshObject = engine::GameObject::Create("Depth mesh");
    meshObject->AddComponent<engine::MeshFilter>();
    meshObject->AddComponent<engine::MeshRenderer>();
    auto mesh = meshObject->AddComponent<vellacor::VellacorSkyboxMesh>();
    auto generator = engine::GameObject::Create("Generator")->AddComponent<vellacor::VellacorSkyboxGenerator>();
    const bool preview = state.range(1) != 1;
    generator->SetPreviewFaceSize(preview ? vellacor::VellacorSkyboxGenerator::DefaultPreviewFaceSize : 0);
    const std::string& panoramaName = state.range(1) == 2 ? kPlainPanoramaName : kPanoramaName;
    generator->SetSkyboxMesh(mesh);
    generator->SetSkyboxMaterialTemplate(
        engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kSkyboxCubemap)));
    generator->SetDepthMaterialTemplate(
        engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kDepthMesh)));
    // The addresses are never contacted: the cache entries of their file names answer.
    auto result = vellacor::SkyboxInfo::FromJson(nlohmann::json{
        {"id", 1}, {"obfuscated_id", "bench"}, {"status", "complete"}, {"skybox_style_id", 101},
        {"file_url", "https://api.vellacor.dev/files/" + panoramaName},
        {"depth_map_url", "https://api.vellacor.dev/files/" + kDepthName}});
    // The face tables of both sizes, as they are after an app's first conversion.
    vellacor::PanoramicToCubemap::Convert(Decode(PanoramaJpeg()), kFace);
    {
        const engine::JpegBandDecoder decoder(PanoramaJpeg());
        const int scale = vellacor::PanoramaSkyDecoder::PreviewScale(kWidth, generator->PreviewFaceSize());
        if (scale > 0) {
            auto small = engine::Texture2D::FromPixels(decoder.ScaledWidth(scale), decoder.ScaledHeight(scale),
                                                       engine::TextureFormat::RGB24,
                                                       std::vector<std::uint8_t>(std::size_t(decoder.ScaledWidth(scale)) *
                                                                                 std::size_t(decoder.ScaledHeight(scale)) * 3));
            vellacor::PanoramicToCubemap::Convert(small, generator->PreviewFaceSize());
        }
    }

    double firstSkySeconds = 0.0;
    int previews = 0;
    for (auto _ : state) {
        engine::RenderSettings::SetSkybox(nullptr);
        const auto start = std::chrono::steady_clock::now();
        auto firstSky = start;
        bool seen = false;
        auto task = generator->DownloadResultAsync(result, true);
        const bool done = engine::MainThread::RunUntil(
            [&] {
                if (!seen && engine::RenderSettings::Skybox()) {
                    seen = true;
                    firstSky = std::chrono::steady_clock::now();
                    if (!task.IsCompleted()) ++previews;
                }
                return task.IsCompleted();
            },
            std::chrono::seconds(60));
        if (!done || !task.IsCompletedSuccessfully()) {
            state.SkipWithError("DownloadResultAsync did not complete");
            break;
        }
        firstSkySeconds += std::chrono::duration<double>(firstSky - start).count();
        auto asset = mesh->SkyboxAsset();
        if (!asset || !asset->SkyboxTexture() || !asset->DepthTexture() ||
            engine::RenderSettings::Skybox() != asset->SkyboxMaterial()) {
            state.SkipWithError("the asset was not applied");
            break;
        }
        state.PauseTiming();
        asset->DestroyContents();
        mesh->SetSkyboxAsset(nullptr);
        state.ResumeTiming();
    }
    if (state.iterations() > 0) {
        state.counters["first_sky_ms"] = 1000.0 * firstSkySeconds / double(state.iterations());
        // How many iterations showed a preview before the full sky.
        state.counters["previews"] = double(previews) / double(state.iterations());
    }
    engine::RenderSettings::SetSkybox(nullptr);
    engine::SceneManager::Reset();
    io.poll();
    engine::MainThread::Shutdown();
    engine::Application::SetTemporaryCachePath({});
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
}

}  // namespace

BENCHMARK(BM_DecodePanoramaAlone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DecodePanoramaInBands)
    ->ArgsProduct({{1, 2, 0}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);
BENCHMARK(BM_DecodeDepthAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ConvertAlone)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DecodeAndConvertInSequence)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
// Second argument: 0 the service's file with a preview, 1 the same without a preview, 2 the file
// without restart markers with a preview.
BENCHMARK(BM_TimeToSky)
    ->ArgsProduct({{1, 2, 0}, {0, 1, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

BENCHMARK_MAIN();
