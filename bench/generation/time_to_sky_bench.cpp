// Time to sky: the generator's DownloadResultAsync of a finished skybox whose 6144 x 3072 JPEG
// panorama and 3072 x 1536 depth PNG are already in the download cache, up to the moment the sky
// and depth materials are applied, against the work it cannot avoid measured alone in the same
// run: decoding the two images and converting the panorama to 2048-pixel cube faces. The two
// downloads decode at the same time on worker threads, so the whole can come in under the sum.
// Each benchmark runs with the conversion on one thread (Arg 1) and on all threads (Arg 0).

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
#include "engine/async/worker_pool.hpp"
#include "engine/core/application.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/render/render_settings.hpp"
#include "engine/render/shader.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/generation/vellacor_skybox_mesh.hpp"

namespace {

constexpr int kWidth = 6144;
constexpr int kHeight = 3072;
constexpr int kFace = 2048;
const std::string kPanoramaName = "time-to-sky-panorama.jpg";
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

const std::vector<std::uint8_t>& PanoramaJpeg() {
    static const auto jpeg = [] {
        auto pixels = Picture(kWidth, kHeight, 3, 42);
        return engine::EncodeJpeg(pixels.data(), kWidth, kHeight, 3, 90);
    }();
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
    const unsigned threads = state.range(0) == 0 ? std::thread::hardware_concurrency() : unsigned(state.range(0));
    engine::WorkerPool::SetThreadCount(threads);
    state.counters["threads"] = threads;
}

void BM_DecodePanoramaAlone(benchmark::State& state) {
    for (auto _ : state) {
        auto texture = Decode(PanoramaJpeg());
        benchmark::DoNotOptimize(texture->RawData().data());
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
    generator->SetSkyboxMesh(mesh);
    generator->SetSkyboxMaterialTemplate(
        engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kSkyboxCubemap)));
    generator->SetDepthMaterialTemplate(
        engine::MakeObject<engine::Material>(engine::Shader::Find(engine::builtin_shaders::kDepthMesh)));
    // The addresses are never contacted: the cache entries of their file names answer.
    auto result = vellacor::SkyboxInfo::FromJson(nlohmann::json{
        {"id", 1}, {"obfuscated_id", "bench"}, {"status", "complete"}, {"skybox_style_id", 101},
        {"file_url", "https://api.vellacor.dev/files/" + kPanoramaName},
        {"depth_map_url", "https://api.vellacor.dev/files/" + kDepthName}});
    vellacor::PanoramicToCubemap::Convert(Decode(PanoramaJpeg()), kFace);

    for (auto _ : state) {
        auto task = generator->DownloadResultAsync(result, true);
        if (!engine::MainThread::RunUntil([&] { return task.IsCompleted(); }, std::chrono::seconds(60)) ||
            !task.IsCompletedSuccessfully()) {
            state.SkipWithError("DownloadResultAsync did not complete");
            break;
        }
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
    engine::RenderSettings::SetSkybox(nullptr);
    engine::SceneManager::Reset();
    io.poll();
    engine::MainThread::Shutdown();
    engine::Application::SetTemporaryCachePath({});
    std::error_code ignored;
    std::filesystem::remove_all(cache, ignored);
}

}  // namespace

BENCHMARK(BM_DecodePanoramaAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DecodeDepthAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_ConvertAlone)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_DecodeAndConvertInSequence)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_TimeToSky)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
