// The generator screen's two heavier moments, on a real frame loop against the reference service
// on loopback:
//  - opening the history browser on a page of nine skyboxes whose thumbnails are already known,
//    until every row is shown: with the thumbnails in the download cache on disk (each row decodes
//    its file) and in the process's texture cache; beside it, the peer: decoding the same nine
//    thumbnail files, which is what the first variant cannot avoid;
//  - switching the depth mesh to an uncached Epic density: the frame that announces the loading
//    text, the frame that shows the new sphere, and the longest frame in between.

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/app/frame_loop.hpp"
#include "engine/core/application.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/render/mesh_filter.hpp"
#include "engine/render/mesh_renderer.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_factory.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/generation/vellacor_skybox_generator.hpp"
#include "sdk/generation/vellacor_skybox_mesh.hpp"
#include "sdk/ui/history_panel_builder.hpp"
#include "service/skybox_service.hpp"

namespace {

using Clock = std::chrono::steady_clock;
double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct HistoryWorld {
    std::filesystem::path cache = std::filesystem::temp_directory_path() / "vellacor-bench-history";
    std::unique_ptr<service::SkyboxService> service;
    std::unique_ptr<engine::FrameLoop> loop;
    engine::Ref<vellacor::HistoryPanel> panel;
    std::vector<std::filesystem::path> thumbnails;

    HistoryWorld() {
        std::filesystem::remove_all(cache);
        engine::fs::CreateDirectories(cache);
        engine::Application::SetTemporaryCachePath(cache);
        service::ServiceOptions options;
        options.stageSeconds = 0;
        options.imageWidth = 1024;
        options.rateLimit = 1000000;
        options.apiKeys = {"bench-key"};
        service = std::make_unique<service::SkyboxService>(options);
        service->Start();
        // Three skyboxes are seeded for every key; six more make a full page of nine.
        httplib::Client client("127.0.0.1", service->Port());
        httplib::Headers auth{{"x-api-key", "bench-key"}};
        for (int k = 0; k < 6; ++k) {
            auto created = client.Post("/api/v1/skybox", auth, "prompt=ocean+sunset+" + std::to_string(k),
                                       "application/x-www-form-urlencoded");
            auto id = nlohmann::json::parse(created->body)["id"].get<int>();
            client.Get(("/api/v1/imagine/requests/" + std::to_string(id)).c_str(), auth);
        }
        vellacor::VellacorSkyboxGenerator::SetConfiguration(vellacor::VellacorConfiguration("bench-key", service->BaseUrl()));
        loop = std::make_unique<engine::FrameLoop>();
        loop->SetFrameInterval(0);
        engine::Screen::SetSize(1280, 720);
        engine::BuildScope scope;
        auto canvas = engine::UiFactory::CreateCanvas("Canvas");
        panel = vellacor::HistoryPanelBuilder::Build(canvas->GameObject(), {});
    }
    ~HistoryWorld() {
        panel = nullptr;
        loop.reset();
        service.reset();
        vellacor::VellacorSkyboxGenerator::SetVellacorClient(nullptr);
        vellacor::VellacorSkyboxGenerator::SetConfiguration(std::nullopt);
        engine::SceneManager::Reset();
        engine::Application::SetTemporaryCachePath({});
        std::filesystem::remove_all(cache);
    }
    bool AllShown() const {
        if (panel->IsFetchingHistory() || panel->HistoryItems().size() < 9) return false;
        for (const auto& [id, row] : panel->HistoryItems())
            if (!row->GameObject().ActiveSelf()) return false;
        return true;
    }
    // Opens the browser and runs frames until every row is shown; the frames it took. Between
    // frames the loop handles replies as they arrive, as the app's loop does; with `paced` the
    // frames come 60 a second (the count is then in display frames), otherwise back to back.
    int Open(bool paced) {
        panel->GameObject().SetActive(true);
        int frames = 0;
        auto deadline = Clock::now() + std::chrono::seconds(20);
        auto next = Clock::now();
        while (!AllShown() && Clock::now() < deadline) {
            loop->RunFrame(1.0 / 60.0);
            ++frames;
            if (paced) {
                next += std::chrono::microseconds(16667);
                while (Clock::now() < next) loop->Context().run_one_until(next);
            }
        }
        return frames;
    }
    void Close() {
        panel->GameObject().SetActive(false);
        loop->RunFrame(1.0 / 60.0);
    }
};

HistoryWorld& World() {
    static HistoryWorld world;
    static bool warmed = false;
    if (!warmed) {
        world.Open(false);  // downloads the thumbnails into the download cache
        for (const auto& [id, row] : world.panel->HistoryItems()) {
            std::string path;
            vellacor::Rest::TryGetDownloadCacheItem(row->Skybox()->ThumbUrl(), path);
            world.thumbnails.emplace_back(path.substr(std::string_view("file://").size()));
        }
        world.Close();
        warmed = true;
    }
    return world;
}

void OpenHistory(benchmark::State& state, bool keepTextures, bool paced) {
    auto& world = World();
    double frames = 0;
    for (auto _ : state) {
        if (!keepTextures) {
            state.PauseTiming();
            vellacor::HistoryItemBehaviour::ImageCache().clear();
            state.ResumeTiming();
        }
        frames += world.Open(paced);
        state.PauseTiming();
        if (world.panel->HistoryItems().size() != 9) state.SkipWithError("not nine rows");
        world.Close();
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(frames, benchmark::Counter::kAvgIterations);
}

void BM_OpenHistoryThumbnailsOnDisk(benchmark::State& state) { OpenHistory(state, false, false); }
void BM_OpenHistoryThumbnailsInMemory(benchmark::State& state) { OpenHistory(state, true, false); }
void BM_OpenHistoryThumbnailsOnDiskAt60Hz(benchmark::State& state) { OpenHistory(state, false, true); }

// The peer: the nine thumbnail files read and decoded one after the other.
void BM_DecodeNineThumbnails(benchmark::State& state) {
    auto& world = World();
    for (auto _ : state) {
        for (const auto& file : world.thumbnails) {
            auto bytes = engine::fs::ReadAllBytes(file);
            benchmark::DoNotOptimize(engine::DecodeImage(bytes, 4));
        }
    }
}

BENCHMARK(BM_DecodeNineThumbnails)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenHistoryThumbnailsOnDisk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenHistoryThumbnailsInMemory)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenHistoryThumbnailsOnDiskAt60Hz)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// A fresh depth mesh (no density built yet) switched to Epic; frames of 1/60 s run until the
// Epic sphere is shown.
void BM_SwitchToUncachedEpic(benchmark::State& state) {
    engine::SceneManager::Reset();
    auto loop = std::make_unique<engine::FrameLoop>();
    double loadingFrame = 0, shownFrame = 0, longest = 0, frames = 0;
    int longestAt = 0;
    for (auto _ : state) {
        state.PauseTiming();
        engine::Ref<vellacor::VellacorSkyboxMesh> mesh;
        {
            engine::BuildScope scope;
            auto object = engine::GameObject::Create("Depth Mesh");
            object->AddComponent<engine::MeshFilter>();
            object->AddComponent<engine::MeshRenderer>();
            mesh = object->AddComponent<vellacor::VellacorSkyboxMesh>();
        }
        loop->RunFrame(1.0 / 60.0);
        int frame = 0, loadingAt = -1;
        auto subscription = mesh->OnLoadingChanged.Subscribe([&](bool on) {
            if (on && loadingAt < 0) loadingAt = frame;
        });
        state.ResumeTiming();
        mesh->SetMeshDensity(vellacor::MeshDensity::Epic);
        auto epicShown = [&] {
            auto shown = mesh->MeshFilter()->SharedMesh();
            return shown && shown == mesh->CachedMesh(vellacor::SubdivisionsFor(vellacor::MeshDensity::Epic));
        };
        // Frames paced at 60 a second, as the app runs them.
        auto deadline = Clock::now() + std::chrono::seconds(60);
        auto next = Clock::now();
        while (!epicShown() && Clock::now() < deadline) {
            ++frame;
            auto start = Clock::now();
            loop->RunFrame(1.0 / 60.0);
            double took = Ms(Clock::now() - start);
            if (took > longest) {
                longest = took;
                longestAt = frame;
            }
            next += std::chrono::microseconds(16667);
            std::this_thread::sleep_until(next);
        }
        state.PauseTiming();
        loadingFrame += loadingAt;
        shownFrame += frame;
        frames += 1;
        mesh->OnLoadingChanged.Unsubscribe(subscription);
        engine::Object::Destroy(engine::RefTo(mesh->GameObject()));
        loop->RunFrame(1.0 / 60.0);
        state.ResumeTiming();
    }
    state.counters["loading_text_frame"] = loadingFrame / frames;
    state.counters["sphere_frame"] = shownFrame / frames;
    state.counters["longest_frame_ms"] = longest;
    state.counters["longest_frame"] = longestAt;
    loop.reset();
    engine::SceneManager::Reset();
}
BENCHMARK(BM_SwitchToUncachedEpic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
