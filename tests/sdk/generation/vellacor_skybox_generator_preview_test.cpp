// The preview sky of a result download: shown before the full cube, in the same directions and
// colours, through the same sky material path, gone however the download ends; and panoramas
// that are cut short or of odd sizes. The panoramas lie in the download cache (or, cut short, on
// a scripted server on loopback), so no other address is ever contacted.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/common.hpp>
#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "engine/async/worker_pool.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/object.hpp"
#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/render/cubemap.hpp"
#include "engine/render/render_settings.hpp"
#include "generator_fixture.hpp"
#include "generator_test_support.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/generation/panoramic_to_cubemap.hpp"
#include "tests/support/scripted_server.hpp"

using namespace generator_test;

namespace {

constexpr int kFace = 128;
constexpr int kPreviewFace = 32;

// Colour that changes smoothly with the direction, different along every axis, so that a turned
// or mirrored preview shows.
std::vector<std::uint8_t> SmoothPanorama(int width, int height) {
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 3);
    constexpr double kPi = 3.14159265358979323846;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = (x + 0.5) / width, v = (y + 0.5) / height;
            std::uint8_t* p = &pixels[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 3];
            p[0] = std::uint8_t(128 + 100 * std::cos(2 * kPi * u));
            p[1] = std::uint8_t(128 + 100 * std::sin(2 * kPi * u) * std::sin(kPi * v));
            p[2] = std::uint8_t(30 + 200 * v);
        }
    }
    return pixels;
}

struct Threads {
    explicit Threads(unsigned count) { engine::WorkerPool::SetThreadCount(count); }
    ~Threads() { engine::WorkerPool::SetThreadCount(0); }
};

// The texel of a `size` face that looks closest along `direction`: the face of its largest axis,
// and (a, b) from the face formulas.
engine::Color32 Look(const engine::Cubemap& cube, glm::vec3 d) {
    const glm::vec3 m = glm::abs(d);
    int face;
    float a, b;
    if (m.x >= m.y && m.x >= m.z) {
        face = d.x > 0 ? 0 : 1;
        a = (d.x > 0 ? -d.z : d.z) / m.x;
        b = -d.y / m.x;
    } else if (m.y >= m.z) {
        face = d.y > 0 ? 2 : 3;
        a = d.x / m.y;
        b = (d.y > 0 ? d.z : -d.z) / m.y;
    } else {
        face = d.z > 0 ? 4 : 5;
        a = (d.z > 0 ? d.x : -d.x) / m.z;
        b = -d.y / m.z;
    }
    const int size = cube.Size();
    auto texel = [&](float t) { return std::clamp(int(std::lround((t + 1) / 2 * float(size - 1))), 0, size - 1); };
    return cube.GetPixel32(engine::CubemapFace(face), texel(a), texel(b));
}

}  // namespace

class PreviewTest : public GeneratorTest {
protected:
    void SetUp() override {
        GeneratorTest::SetUp();
        BuildScene();
        generator->SetCubemapFaceSize(kFace);
        generator->SetPreviewFaceSize(kPreviewFace);
    }

    // A finished result whose panorama is `jpeg` in the download cache under `name`.
    vellacor::SkyboxInfoPtr CachedResult(const std::string& name, const std::vector<std::uint8_t>& jpeg) {
        engine::fs::WriteAllBytes(std::filesystem::path(vellacor::Rest::DownloadCacheDirectory()) / name, jpeg);
        return Result("https://files.vellacor.invalid/" + name);
    }
    vellacor::SkyboxInfoPtr Result(const std::string& panoramaUrl) {
        return vellacor::SkyboxInfo::FromJson(nlohmann::json{{"id", 7},
                                                            {"obfuscated_id", "preview"},
                                                            {"status", "complete"},
                                                            {"skybox_style_id", 101},
                                                            {"file_url", panoramaUrl}});
    }

    // Every distinct sky the scene showed while `task` ran, in order.
    // References to engine objects read false once the object is destroyed, so what a test
    // compares later is copied while the sky is on show.
    struct Sky {
        engine::Ref<engine::Material> material;
        engine::Ref<engine::Cubemap> cube;
        int size = 0;
        engine::Ref<engine::Shader> shader;
        std::vector<std::uint8_t> faces;
    };
    // Each sky is seen as it is applied: the generator refreshes the environment lighting after
    // every change of the scene's sky material.
    std::vector<Sky> Watch(const engine::Task<void>& task, const std::function<void(const Sky&)>& onSky = {}) {
        std::vector<Sky> skies;
        engine::DynamicGI::SetEnvironmentUpdateHandler([&] {
            auto material = engine::RenderSettings::Skybox();
            if (!material || (!skies.empty() && skies.back().material == material)) return;
            Sky sky{material, engine::RefCast<engine::Cubemap>(material->GetTexture("_Tex")), 0, material->GetShader(), {}};
            if (sky.cube) {
                sky.size = sky.cube->Size();
                for (int face = 0; face < 6; ++face) {
                    auto pixels = sky.cube->FacePixels(face);
                    sky.faces.insert(sky.faces.end(), pixels.begin(), pixels.end());
                }
            }
            skies.push_back(sky);
            if (onSky) onSky(skies.back());
        });
        EXPECT_TRUE(RunUntil([&] { return task.IsCompleted(); }));
        engine::DynamicGI::SetEnvironmentUpdateHandler({});
        return skies;
    }
};

struct PreviewCase {
    const char* name;
    int width, height;
    int restartRows;
    unsigned threads;
    bool previewCertain;  // a file in one piece shows its preview only when it is ready first
};

class PreviewCases : public PreviewTest, public ::testing::WithParamInterface<PreviewCase> {};

TEST_P(PreviewCases, ShowsThePreviewThenTheFullSkyLookingTheSameWay) {
    const PreviewCase& c = GetParam();
    Threads threads(c.threads);
    const auto pixels = SmoothPanorama(c.width, c.height);
    auto result = CachedResult(std::string(c.name) + ".jpg",
                               engine::EncodeJpeg(pixels.data(), c.width, c.height, 3, 92, c.restartRows));
    Events events(*generator);
    auto task = generator->DownloadResultAsync(result, true);
    // While the preview is on show nothing else has moved: no state, no current asset.
    const auto skies = Watch(task, [&](const Sky& sky) {
        if (sky.size == kPreviewFace) {
            EXPECT_TRUE(events.states.empty());
            EXPECT_FALSE(mesh->SkyboxAsset());
        }
    });
    ASSERT_TRUE(task.IsCompletedSuccessfully());
    auto asset = mesh->SkyboxAsset();
    ASSERT_TRUE(asset && asset->SkyboxTexture());
    EXPECT_EQ(events.states, std::vector<State>{State::Ready});
    ASSERT_FALSE(skies.empty());
    EXPECT_EQ(skies.back().material, asset->SkyboxMaterial());
    EXPECT_EQ(engine::RenderSettings::Skybox(), asset->SkyboxMaterial());
    ASSERT_LE(skies.size(), 2u);
    if (c.previewCertain) {
        ASSERT_EQ(skies.size(), 2u) << "no preview before the full sky";
    }
    if (skies.size() < 2) return;

    const Sky& preview = skies.front();
    ASSERT_EQ(preview.size, kPreviewFace);
    // The same material path: a copy of the sky template with the preview cube as "_Tex".
    EXPECT_EQ(preview.shader, skyTemplate->GetShader());
    // Same directions, same colours: a few directions read from both cubes (copied while each was
    // on show) agree within what the preview's reduced resolution allows.
    engine::Cubemap previewCopy(kPreviewFace);
    for (int face = 0; face < 6; ++face) {
        std::copy_n(preview.faces.begin() + std::ptrdiff_t(previewCopy.FaceBytes()) * face, previewCopy.FaceBytes(),
                    previewCopy.FacePixels(face).begin());
    }
    const engine::Cubemap& full = *asset->SkyboxTexture();
    const glm::vec3 directions[] = {{1, 0, 0},   {-1, 0, 0},    {0, 1, 0},     {0, -1, 0},    {0, 0, 1},
                                    {0, 0, -1},  {1, 0.3f, 0.5f}, {-0.4f, -0.6f, 0.7f}, {0.2f, 0.9f, -0.3f},
                                    {-0.8f, 0.1f, -0.5f}};
    for (const glm::vec3& direction : directions) {
        const glm::vec3 d = glm::normalize(direction);
        const engine::Color32 a = Look(previewCopy, d), b = Look(full, d);
        EXPECT_NEAR(a.r, b.r, 12) << d.x << " " << d.y << " " << d.z;
        EXPECT_NEAR(a.g, b.g, 12) << d.x << " " << d.y << " " << d.z;
        EXPECT_NEAR(a.b, b.b, 12) << d.x << " " << d.y << " " << d.z;
    }
    // The preview is gone once the full sky is on.
    loop->Step(1);
    EXPECT_FALSE(preview.material);
    EXPECT_FALSE(preview.cube);
}

INSTANTIATE_TEST_SUITE_P(
    Panoramas, PreviewCases,
    ::testing::Values(PreviewCase{"InBands", 1024, 512, 1, 4, true},
                      PreviewCase{"InBandsOnOneThread", 1024, 512, 1, 1, true},
                      PreviewCase{"OddSize", 1030, 517, 1, 3, true},
                      PreviewCase{"WithoutRestartMarkers", 1024, 512, 0, 4, false}),
    [](const auto& info) { return std::string(info.param.name); });

void PrintTo(const PreviewCase& c, std::ostream* os) { *os << c.name; }

// Cancelled while the preview is on show: the sky that was there comes back, and everything the
// download made is freed; the generator's current asset, state and error stay as they were.
TEST_F(PreviewTest, CancellingBetweenPreviewAndFullSkyLeavesNothingBehind) {
    Threads threads(1);  // the full decode is still going when the preview arrives
    const auto pixels = SmoothPanorama(1024, 512);
    auto result = CachedResult("cancelled.jpg", engine::EncodeJpeg(pixels.data(), 1024, 512, 3, 90, 1));
    auto sceneSky = engine::MakeObject<engine::Material>(*skyTemplate);
    engine::RenderSettings::SetSkybox(sceneSky);
    loop->Step(1);
    const std::size_t live = engine::Object::LiveCount();

    engine::LogCapture log;
    Events events(*generator);
    engine::CancellationTokenSource source;
    auto task = generator->DownloadResultAsync(result, true, source.Token());
    engine::Ref<engine::Material> preview;
    Watch(task, [&](const Sky& sky) {
        if (sky.size == kPreviewFace && !source.IsCancellationRequested()) {
            preview = sky.material;
            source.Cancel();
        }
    });
    ASSERT_TRUE(source.IsCancellationRequested()) << "no preview was shown";
    ASSERT_TRUE(task.IsCompletedSuccessfully());
    loop->Step(1);
    EXPECT_EQ(engine::RenderSettings::Skybox(), sceneSky);
    EXPECT_FALSE(preview);
    EXPECT_FALSE(mesh->SkyboxAsset());
    EXPECT_TRUE(events.states.empty());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_EQ(engine::Object::LiveCount(), live);
    // The file stays in the cache for the next time.
    std::string cached;
    EXPECT_TRUE(vellacor::Rest::TryGetDownloadCacheItem("cancelled.jpg", cached));
}

// A panorama cut short fails the result with a clear error (nothing applied, the sky on show
// stays), and its bytes are not kept in the cache; the sky shows no half picture.
TEST_F(PreviewTest, ATruncatedPanoramaFailsClearlyAndIsNotCached) {
    Threads threads(4);
    const auto pixels = SmoothPanorama(1024, 512);
    const auto jpeg = engine::EncodeJpeg(pixels.data(), 1024, 512, 3, 90, 1);
    support::ScriptedServer files;
    files.Start([&](const support::ReceivedRequest&) {
        return support::ScriptedReply{200, std::string(jpeg.begin(), jpeg.begin() + std::ptrdiff_t(jpeg.size() / 2)),
                                      "image/jpeg"};
    });
    engine::LogCapture log;
    auto task = generator->DownloadResultAsync(Result(files.Url("/cut.jpg")), true);
    const auto skies = Watch(task);
    ASSERT_TRUE(task.IsCompleted());
    EXPECT_FALSE(task.IsCompletedSuccessfully());
    EXPECT_FALSE(mesh->SkyboxAsset());
    for (const Sky& sky : skies) EXPECT_NE(sky.size, kPreviewFace) << "a preview of a damaged file";
    EXPECT_FALSE(engine::RenderSettings::Skybox());
    std::string cached;
    EXPECT_FALSE(vellacor::Rest::TryGetDownloadCacheItem("cut.jpg", cached));
}
