// Generation end to end against the reference Skybox service on loopback: progress, the enhanced
// prompt, the saved asset and where its materials go, cancelling, service-side failures, remixing,
// the inputs that stop a generation before it starts, and the result download on its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/log_capture.hpp"
#include "engine/render/builtin_shaders.hpp"
#include "engine/render/render_settings.hpp"
#include "generator_fixture.hpp"
#include "generator_test_support.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"

using namespace generator_test;
using vellacor::SkyboxInfoPtr;
using vellacor::SkyboxModel;
using vellacor::Status;

namespace {

// Mean red minus mean blue over the four side faces (0..255).
double RedOverBlue(const engine::Cubemap& cube) {
    double red = 0, blue = 0, count = 0;
    for (int face : {0, 1, 4, 5}) {
        for (int y = 0; y < cube.Size(); ++y) {
            for (int x = 0; x < cube.Size(); ++x) {
                auto texel = cube.GetPixel32(static_cast<engine::CubemapFace>(face), x, y);
                red += texel.r;
                blue += texel.b;
                ++count;
            }
        }
    }
    return (red - blue) / count;
}

}  // namespace

class GenerationTest : public GeneratorTest {
protected:
    // The service, the scene and a loaded catalogue, with a small cube size unless a test needs
    // the real one.
    void Ready(double stageSeconds = 0, int faceSize = 32) {
        StartService(stageSeconds);
        BuildScene();
        generator->SetConfigurationAsset(ServiceConfiguration());
        generator->SetCubemapFaceSize(faceSize);
        Await(generator->LoadAsync());
        ASSERT_EQ(generator->CurrentState(), State::Ready);
        generator->SetSelectedStyle(StyleById(101));
        probe = std::make_unique<vellacor::VellacorClient>(ServiceConfiguration());
    }
    vellacor::SkyboxStylePtr StyleById(std::int32_t id) const {
        return vellacor::FindStyle(generator->AllModelStyleFamilies(), {.id = id});
    }
    // Runs until the generation that `events` saw start has ended (its last Ready, progress -1).
    void WaitForTheEnd(const Events& events, int readies = 2) {
        ASSERT_TRUE(RunUntil([&] {
            return std::count(events.states.begin(), events.states.end(), State::Ready) >= readies &&
                   generator->PercentageCompleted() == -1.0f;
        }));
    }
    SkyboxInfoPtr Latest() {
        auto page = Await(probe->SkyboxEndpoint().GetSkyboxHistoryAsync());
        return page->Items().empty() ? nullptr : page->Items().front();
    }
    // A finished skybox made straight through the endpoint (no exports).
    SkyboxInfoPtr Finished(std::string prompt) {
        return Await(probe->SkyboxEndpoint().GenerateSkyboxAsync(
            vellacor::SkyboxRequest(StyleById(101), std::move(prompt)),
            std::vector<vellacor::SkyboxExportOption>{}, nullptr, 0.01));
    }

    std::unique_ptr<vellacor::VellacorClient> probe;
};

TEST_F(GenerationTest, AGenerationRunsToTheAppliedAsset) {
    // Jobs wait in each running state until the test moves the service clock, so that every
    // state is reported once.
    Ready(1000, Generator::DefaultCubemapFaceSize);
    const std::string prompt = "sunset over a quiet ocean";
    generator->SetPrompt(prompt);
    generator->SetNegativeText("fog");
    std::vector<float> progress{generator->PercentageCompleted()};
    auto note = [&](float value) {
        if (progress.back() != value) progress.push_back(value);
    };
    loop->SetRenderHook([&] {
        const float now = generator->PercentageCompleted();
        // One stage per reported state; from Processing on, every frame (the last poll and
        // the exports).
        if ((now != progress.back() && now >= 20.0f) || now >= 32.0f) service->AdvanceTime(1000);
        note(now);
    });
    Events events(*generator);
    generator->OnStateChanged.Subscribe([&](State) { note(generator->PercentageCompleted()); });
    const auto environmentUpdates = engine::DynamicGI::EnvironmentUpdateCount();

    generator->GenerateSkybox();
    EXPECT_EQ(generator->CurrentState(), State::Generating);
    EXPECT_EQ(generator->PercentageCompleted(), 10.0f);
    // Noted here: on a loaded machine the first reply can arrive before the first frame renders.
    note(generator->PercentageCompleted());
    WaitForTheEnd(events);

    // -1, 10 (sent), 20 (pending), 30 (dispatched), 32, 34, ... (each processing report; a
    // loaded machine may poll more than once before the clock moves on), 80 (complete), -1.
    ASSERT_GE(progress.size(), 7u);
    EXPECT_EQ(std::vector<float>(progress.begin(), progress.begin() + 4),
              (std::vector<float>{-1, 10, 20, 30}));
    EXPECT_EQ(std::vector<float>(progress.end() - 2, progress.end()), (std::vector<float>{80, -1}));
    for (std::size_t i = 4; i + 2 < progress.size(); ++i) {
        EXPECT_EQ(progress[i], progress[i - 1] + 2.0f) << "step " << i;
        EXPECT_LT(progress[i], 80.0f);
    }
    EXPECT_EQ(events.states, (std::vector<State>{State::Generating, State::Ready, State::Ready}));
    EXPECT_EQ(generator->LastError(), "");

    // The service's enhanced prompt replaced the typed one, once.
    EXPECT_NE(generator->Prompt(), prompt);
    EXPECT_NE(generator->Prompt().find(prompt), std::string::npos);
    EXPECT_FALSE(generator->EnhancePrompt());

    auto asset = mesh->SkyboxAsset();
    ASSERT_TRUE(asset);
    auto record = Latest();
    ASSERT_TRUE(record);
    EXPECT_EQ(asset->Id(), record->Id());
    EXPECT_EQ(asset->ObfuscatedId(), record->ObfuscatedId());
    EXPECT_EQ(asset->Prompt(), generator->Prompt());
    EXPECT_EQ(asset->NegativeText(), "fog");
    EXPECT_EQ(asset->SkyboxStyleId(), 101);
    EXPECT_EQ(asset->Model(), SkyboxModel::Model3);
    EXPECT_EQ(vellacor::StyleId(generator->SelectedStyle()), 101);
    ASSERT_TRUE(asset->SkyboxTexture());
    EXPECT_EQ(asset->SkyboxTexture()->Size(), 2048);
    ASSERT_TRUE(asset->DepthTexture());
    EXPECT_EQ(asset->DepthTexture()->Width(), 128);  // the service paints depth at half width

    ASSERT_TRUE(asset->SkyboxMaterial());
    EXPECT_EQ(asset->SkyboxMaterial()->GetShader()->Name(), engine::builtin_shaders::kSkyboxCubemap);
    EXPECT_EQ(asset->SkyboxMaterial()->GetTexture("_Tex"), asset->SkyboxTexture());
    ASSERT_TRUE(asset->DepthMaterial());
    EXPECT_EQ(asset->DepthMaterial()->MainTexture(), asset->SkyboxTexture());
    EXPECT_EQ(asset->DepthMaterial()->GetTexture("_DepthMap"), asset->DepthTexture());
    // The templates are copied, never changed.
    EXPECT_FALSE(skyTemplate->GetTexture("_Tex"));
    EXPECT_FALSE(depthTemplate->GetTexture("_DepthMap"));

    EXPECT_EQ(engine::RenderSettings::Skybox(), asset->SkyboxMaterial());
    EXPECT_GT(engine::DynamicGI::EnvironmentUpdateCount(), environmentUpdates);
    EXPECT_EQ(meshRenderer->SharedMaterial(), asset->DepthMaterial());
    EXPECT_TRUE(mesh->HasDepthTexture());
    EXPECT_TRUE(generator->HasSkyboxMetadata());
    EXPECT_TRUE(generator->CanRemix());
}

TEST_F(GenerationTest, TenWorldsInARowKeepOnlyTheLastOnesTexturesAndMaterials) {
    Ready();
    std::vector<engine::Ref<vellacor::Zenithor>> assets;
    auto liveTextureBytes = [&] {
        std::size_t bytes = 0;
        for (const auto& asset : assets) {
            if (asset->SkyboxTexture()) bytes += 6 * asset->SkyboxTexture()->FaceBytes();
            if (const auto& depth = asset->DepthTexture()) {
                bytes += std::size_t(depth->Width()) * std::size_t(depth->Height()) * std::size_t(engine::BytesPerPixel(depth->Format()));
            }
        }
        return bytes;
    };
    std::vector<std::size_t> liveObjects, textureBytes;
    // The first world is generated; the other nine are finished skyboxes viewed the way the
    // preview's "view" shows one (the generator's polling waits a second a poll, too slow for ten).
    for (int world = 0; world < 10; ++world) {
        SCOPED_TRACE(world);
        const std::string prompt = "world number " + std::to_string(world);
        if (world == 0) {
            generator->SetPrompt(prompt);
            Events events(*generator);
            generator->GenerateSkybox();
            WaitForTheEnd(events);
        } else {
            Await(generator->DownloadResultAsync(Finished(prompt), true, {}));
        }
        ASSERT_EQ(generator->LastError(), "");
        loop->Step(1);  // destruction is deferred to the end of a frame
        ASSERT_TRUE(mesh->SkyboxAsset());
        if (assets.empty() || assets.back() != mesh->SkyboxAsset()) assets.push_back(mesh->SkyboxAsset());
        liveObjects.push_back(engine::Object::LiveCount());
        textureBytes.push_back(liveTextureBytes());
    }
    ASSERT_EQ(assets.size(), 10u);
    // Only the world on show keeps its cube, depth map and materials...
    for (std::size_t i = 0; i + 1 < assets.size(); ++i) {
        EXPECT_FALSE(assets[i]->SkyboxTexture()) << "world " << i;
        EXPECT_FALSE(assets[i]->DepthTexture()) << "world " << i;
        EXPECT_FALSE(assets[i]->SkyboxMaterial()) << "world " << i;
        EXPECT_FALSE(assets[i]->DepthMaterial()) << "world " << i;
    }
    const auto& shown = assets.back();
    EXPECT_TRUE(shown->SkyboxTexture() && shown->DepthTexture() && shown->SkyboxMaterial() && shown->DepthMaterial());
    EXPECT_EQ(engine::RenderSettings::Skybox(), shown->SkyboxMaterial());
    EXPECT_EQ(meshRenderer->SharedMaterial(), shown->DepthMaterial());
    // ...so neither the engine's objects nor the texture memory grow from one world to the next.
    EXPECT_GT(textureBytes.front(), 0u);
    EXPECT_EQ(textureBytes, std::vector<std::size_t>(10, textureBytes.front()));
    // Beside the one on show, the records this test keeps are the only objects added.
    for (std::size_t i = 0; i < liveObjects.size(); ++i) EXPECT_EQ(liveObjects[i], liveObjects.front() + i) << "world " << i;
}

TEST_F(GenerationTest, CancelDuringPollingEndsQuietlyAndTheServiceSeesIt) {
    Ready(1000);  // the job stays Pending
    generator->SetPrompt("a city at night");
    Events events(*generator);
    engine::LogCapture log;
    std::vector<float> afterCancel;
    bool cancelled = false;
    loop->SetRenderHook([&] {
        if (cancelled) afterCancel.push_back(generator->PercentageCompleted());
    });
    generator->GenerateSkybox();
    ASSERT_TRUE(RunUntil([&] { return generator->PercentageCompleted() == 20.0f; }));

    generator->Cancel();
    cancelled = true;
    EXPECT_EQ(generator->CurrentState(), State::Ready);
    EXPECT_EQ(generator->PercentageCompleted(), -1.0f);
    WaitForTheEnd(events);

    auto record = Latest();
    ASSERT_TRUE(record);
    EXPECT_EQ(record->Status(), Status::Abort);
    EXPECT_EQ(record->ErrorMessage(), "The generation was cancelled by the client.");
    EXPECT_EQ(events.states, (std::vector<State>{State::Generating, State::Ready, State::Ready}));
    EXPECT_EQ(generator->LastError(), "");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_FALSE(mesh->SkyboxAsset());
    // A poll reported after the cancel does not move the progress again.
    EXPECT_TRUE(std::all_of(afterCancel.begin(), afterCancel.end(), [](float p) { return p == -1.0f; }));
}

// The screen loads the catalogue each time it is enabled, and the app's game scene builds a new
// screen on every visit while the kept generator may still be generating: that load must not
// declare the generator Ready (the screen would offer GENERATE in place of CANCEL).
TEST_F(GenerationTest, ACatalogueLoadDuringAGenerationLeavesItGenerating) {
    Ready(1000);  // the job stays Pending
    generator->SetPrompt("a harbour at dawn");
    Events events(*generator);
    generator->GenerateSkybox();
    ASSERT_TRUE(RunUntil([&] { return generator->PercentageCompleted() == 20.0f; }));

    Await(generator->LoadAsync());
    EXPECT_EQ(generator->CurrentState(), State::Generating);
    EXPECT_EQ(generator->PercentageCompleted(), 20.0f);
    EXPECT_FALSE(generator->StyleFamilies().empty());

    // It can still be cancelled, and ends as a cancelled generation does.
    generator->Cancel();
    WaitForTheEnd(events);
    EXPECT_EQ(events.states, (std::vector<State>{State::Generating, State::Ready, State::Ready}));
    EXPECT_EQ(generator->LastError(), "");
}

TEST_F(GenerationTest, DestroyingTheGeneratorCancelsItsGeneration) {
    Ready(1000);
    generator->SetPrompt("snowy mountains");
    engine::LogCapture log;
    generator->GenerateSkybox();
    ASSERT_TRUE(RunUntil([&] { return generator->PercentageCompleted() == 20.0f; }));
    engine::Object::Destroy(engine::RefTo(generator->GameObject()));
    ASSERT_TRUE(RunUntil([&] {
        auto record = Latest();
        return record && record->Status() == Status::Abort;
    }));
    loop->Step(3);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    EXPECT_FALSE(mesh->SkyboxAsset());
}

TEST_F(GenerationTest, ServiceSideFailuresBecomeTheErrorText) {
    Ready();
    struct Case {
        const char* name;
        std::string prompt;
        std::string startsWith;
        std::string contains;
    };
    const std::vector<Case> cases = {
        {"the job ends in error", "a forest [[error]]", "Error generating skybox: Failed to generate skybox! ",
         " -> Error\nError: The job failed on request of its prompt ([[error]] test hook).\n"},
        {"the service aborts the job", "a desert [[abort]]", "Error generating skybox: Generation aborted for skybox ",
         "\nThe job was aborted on request of its prompt ([[abort]] test hook).\n{"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        generator->SetPrompt(c.prompt);
        generator->SetEnhancePrompt(false);
        Events events(*generator);
        engine::LogCapture log;
        generator->GenerateSkybox();
        WaitForTheEnd(events, 1);
        EXPECT_EQ(generator->LastError().rfind(c.startsWith, 0), 0u) << generator->LastError();
        EXPECT_NE(generator->LastError().find(c.contains), std::string::npos) << generator->LastError();
        EXPECT_EQ(generator->CurrentState(), State::Ready);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Error, generator->LastError()));
        EXPECT_FALSE(mesh->SkyboxAsset());
        EXPECT_EQ(generator->Prompt(), c.prompt);
    }
}

TEST_F(GenerationTest, InputTestsStopTheGenerationBeforeItStarts) {
    BuildScene();
    struct Case {
        const char* name;
        std::function<void(Generator&)> arrange;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"empty prompt", [](Generator& g) { g.SetSelectedStyle(Style(101)); }, "Prompt is empty."},
        {"prompt of white space",
         [](Generator& g) {
             g.SetSelectedStyle(Style(101));
             g.SetPrompt(" \t\n ");
         },
         "Prompt is empty."},
        {"prompt of ideographic and no-break spaces",
         [](Generator& g) {
             g.SetSelectedStyle(Style(101));
             g.SetPrompt("\u3000\u00A0\u3000");
         },
         "Prompt is empty."},
        {"no style", [](Generator& g) { g.SetPrompt("a lake"); }, "No style selected."},
        {"\"All Styles\" is no style",
         [](Generator& g) {
             g.SetPrompt("a lake");
             g.SetSelectedStyle(Style(0));
         },
         "No style selected."},
        {"remix without image or current skybox",
         [](Generator& g) {
             g.SetPrompt("a lake");
             g.SetSelectedStyle(Style(101));
             g.SetRemix(true);
         },
         "Missing skybox ID. Please use a previously generated skybox or disable remix."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BuildScene();
        c.arrange(*generator);
        Events events(*generator);
        generator->GenerateSkybox();
        EXPECT_EQ(generator->LastError(), c.error);
        EXPECT_EQ(events.errorChanges, 1);
        EXPECT_TRUE(events.states.empty());
        EXPECT_EQ(generator->CurrentState(), State::NeedApiKey);
        EXPECT_EQ(generator->PercentageCompleted(), -1.0f);
    }
}

TEST_F(GenerationTest, RemixWithTheCurrentSkyboxSendsItsIdAndWithAnImageSendsTheImage) {
    Ready();
    generator->SetEnhancePrompt(false);
    generator->SetSeed(7);
    generator->SetPrompt("green hills under a calm sky");
    generator->SetNegativeText("fog");
    {
        Events events(*generator);
        generator->GenerateSkybox();
        WaitForTheEnd(events);
    }
    auto original = mesh->SkyboxAsset();
    ASSERT_TRUE(original);
    EXPECT_EQ(original->NegativeText(), "fog");
    const double plainTint = RedOverBlue(*original->SkyboxTexture());

    // Remix of the current skybox, negative text held back.
    generator->SetRemix(true);
    generator->SetSendNegativeText(false);
    {
        Events events(*generator);
        generator->GenerateSkybox();
        WaitForTheEnd(events);
        ASSERT_EQ(generator->LastError(), "");
    }
    auto remixOfId = Latest();
    ASSERT_TRUE(remixOfId->RemixId());
    EXPECT_EQ(*remixOfId->RemixId(), original->Id());
    EXPECT_EQ(remixOfId->NegativeText(), "");
    EXPECT_EQ(mesh->SkyboxAsset()->Id(), remixOfId->Id());
    EXPECT_FALSE(generator->SendNegativeText());  // restored from the new skybox

    // Remix of a red picture: it goes out as the control image, without a remix id, and the
    // service tints the new world with it.
    generator->SetRemixImage(SolidTexture(64, 32, 250, 10, 10));
    {
        Events events(*generator);
        generator->GenerateSkybox();
        WaitForTheEnd(events);
        ASSERT_EQ(generator->LastError(), "");
    }
    auto remixOfImage = Latest();
    EXPECT_FALSE(remixOfImage->RemixId());
    auto tinted = mesh->SkyboxAsset();
    ASSERT_EQ(tinted->Id(), remixOfImage->Id());
    EXPECT_GT(RedOverBlue(*tinted->SkyboxTexture()), plainTint + 5.0);
    // The remix image stays on view until the user turns it off.
    EXPECT_TRUE(generator->ViewRemixImage());
    EXPECT_NE(engine::RenderSettings::Skybox(), tinted->SkyboxMaterial());
    generator->SetViewRemixImage(false);
    EXPECT_EQ(engine::RenderSettings::Skybox(), tinted->SkyboxMaterial());
    EXPECT_EQ(meshRenderer->SharedMaterial(), tinted->DepthMaterial());
}

TEST_F(GenerationTest, DownloadResultAsyncCases) {
    Ready();
    auto finished = Finished("an ocean at dusk");
    ASSERT_TRUE(finished);
    struct Case {
        const char* name;
        std::function<void(vellacor::SkyboxInfo&)> edit;
        bool setSkybox;
        bool cancelled;
        bool applied;
        bool cube;
        bool depth;
        bool logsError;
        bool fails = false;
    };
    const std::vector<Case> cases = {
        {"both images", [](vellacor::SkyboxInfo&) {}, true, false, true, true, true, false},
        {"no depth address: one download, no depth map",
         [](vellacor::SkyboxInfo& s) { s.SetDepthTextureUrl("  "); }, true, false, true, true, false, false},
        {"a failed download: its error, nothing built or applied",
         [](vellacor::SkyboxInfo& s) { s.SetDepthTextureUrl(s.MainTextureUrl() + ".missing.png"); }, true,
         false, false, false, false, false, true},
        {"not applied: only the cache is filled", [](vellacor::SkyboxInfo&) {}, false, false, false, false,
         false, false},
        {"cancelled before it starts: nothing built", [](vellacor::SkyboxInfo&) {}, true, true, false, false,
         false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        mesh->SetSkyboxAsset(nullptr);
        engine::RenderSettings::SetSkybox(nullptr);
        auto result = std::make_shared<vellacor::SkyboxInfo>(*finished);
        c.edit(*result);
        engine::CancellationTokenSource source;
        if (c.cancelled) source.Cancel();
        engine::LogCapture log;
        Events events(*generator);
        if (c.fails) {
            EXPECT_THROW(Await(generator->DownloadResultAsync(result, c.setSkybox, source.Token())),
                         vellacor::RestException);
        } else {
            Await(generator->DownloadResultAsync(result, c.setSkybox, source.Token()));
        }
        auto asset = mesh->SkyboxAsset();
        EXPECT_EQ(static_cast<bool>(asset), c.applied);
        EXPECT_EQ(log.Count(engine::LogLevel::Error) > 0, c.logsError);
        EXPECT_EQ(events.states, c.applied ? std::vector<State>{State::Ready} : std::vector<State>{});
        if (!asset) {
            EXPECT_FALSE(engine::RenderSettings::Skybox());
            continue;
        }
        EXPECT_EQ(asset->Id(), finished->Id());
        EXPECT_EQ(static_cast<bool>(asset->SkyboxTexture()), c.cube);
        EXPECT_EQ(static_cast<bool>(asset->DepthTexture()), c.depth);
        // Materials exist whenever the templates do; "_DepthMap" follows the depth texture.
        ASSERT_TRUE(asset->DepthMaterial());
        EXPECT_EQ(asset->DepthMaterial()->GetTexture("_DepthMap"), asset->DepthTexture());
        EXPECT_EQ(engine::RenderSettings::Skybox(), asset->SkyboxMaterial());
        EXPECT_EQ(meshRenderer->SharedMaterial(), asset->DepthMaterial());
    }
    // The panorama and the depth map were downloaded through the cache.
    std::string cached;
    EXPECT_TRUE(vellacor::Rest::TryGetDownloadCacheItem(finished->MainTextureUrl(), cached));
    EXPECT_TRUE(vellacor::Rest::TryGetDownloadCacheItem(finished->DepthTextureUrl(), cached));
}

TEST_F(GenerationTest, ARemixImageShowsAtOnceTogglesWithoutRebuildingAndGoesWhenCleared) {
    Ready();
    Await(generator->DownloadResultAsync(Finished("an ocean at dusk"), true));
    auto asset = mesh->SkyboxAsset();
    ASSERT_TRUE(asset);

    auto image = SolidTexture(16, 8, 250, 10, 10);
    generator->SetRemixImage(image);
    EXPECT_TRUE(generator->ViewRemixImage());
    EXPECT_TRUE(generator->CanRemix());
    auto remixSky = engine::RenderSettings::Skybox();
    auto remixDepth = meshRenderer->SharedMaterial();
    ASSERT_TRUE(remixSky);
    ASSERT_TRUE(remixDepth);
    EXPECT_NE(remixSky, asset->SkyboxMaterial());
    EXPECT_NE(remixDepth, asset->DepthMaterial());
    auto cube = engine::RefCast<engine::Cubemap>(remixSky->GetTexture("_Tex"));
    ASSERT_TRUE(cube);
    EXPECT_EQ(cube->Size(), 16);  // the face is as wide as the supplied panorama (narrower than 32)
    EXPECT_EQ(remixDepth->MainTexture(), cube);

    // Off shows the current skybox; on again shows the very same remix objects.
    generator->SetViewRemixImage(false);
    EXPECT_EQ(engine::RenderSettings::Skybox(), asset->SkyboxMaterial());
    EXPECT_EQ(meshRenderer->SharedMaterial(), asset->DepthMaterial());
    generator->SetViewRemixImage(true);
    EXPECT_EQ(engine::RenderSettings::Skybox(), remixSky);
    EXPECT_EQ(meshRenderer->SharedMaterial(), remixDepth);

    // Cleared: the image and everything built from it are destroyed, the skybox is back.
    generator->SetRemixImage(nullptr);
    loop->Step(1);
    EXPECT_FALSE(image);
    EXPECT_FALSE(cube);
    EXPECT_FALSE(remixSky);
    EXPECT_FALSE(remixDepth);
    EXPECT_FALSE(generator->ViewRemixImage());
    EXPECT_EQ(engine::RenderSettings::Skybox(), asset->SkyboxMaterial());
    EXPECT_EQ(meshRenderer->SharedMaterial(), asset->DepthMaterial());
}

TEST_F(GenerationTest, WithoutASkyTemplateTheSceneSkyStays) {
    Ready();
    generator->SetSkyboxMaterialTemplate(nullptr);
    auto sceneSky = engine::MakeObject<engine::Material>(*skyTemplate);
    engine::RenderSettings::SetSkybox(sceneSky);
    Await(generator->DownloadResultAsync(Finished("a canyon at noon"), true));
    auto asset = mesh->SkyboxAsset();
    ASSERT_TRUE(asset);
    EXPECT_FALSE(asset->SkyboxMaterial());
    EXPECT_EQ(engine::RenderSettings::Skybox(), sceneSky);
    EXPECT_EQ(meshRenderer->SharedMaterial(), asset->DepthMaterial());
}

// A second generation takes over the cancellation source without cancelling the first: Cancel
// reaches only the second, and the first still runs to its applied skybox.
TEST_F(GenerationTest, CancelReachesOnlyTheNewestGeneration) {
    Ready(1000);  // jobs wait in each state until the clock moves
    generator->SetEnhancePrompt(false);
    auto statusOf = [&](std::int32_t id) {
        auto page = Await(probe->SkyboxEndpoint().GetSkyboxHistoryAsync());
        for (const auto& item : page->Items()) {
            if (item->Id() == id) return item->Status();
        }
        return Status::Error;
    };
    generator->SetPrompt("first world");
    Events events(*generator);
    engine::LogCapture log;
    generator->GenerateSkybox();
    ASSERT_TRUE(RunUntil([&] { return generator->PercentageCompleted() == 20.0f; }));
    const auto first = Latest()->Id();
    generator->SetPrompt("second world");
    generator->GenerateSkybox();
    ASSERT_TRUE(RunUntil([&] { return Latest()->Id() != first; }));
    const auto second = Latest()->Id();

    generator->Cancel();
    ASSERT_TRUE(RunUntil([&] { return statusOf(second) == Status::Abort; }));
    EXPECT_NE(statusOf(first), Status::Abort);
    loop->SetRenderHook([&] { service->AdvanceTime(1000); });
    ASSERT_TRUE(RunUntil([&] { return static_cast<bool>(mesh->SkyboxAsset()); }));
    EXPECT_EQ(mesh->SkyboxAsset()->Id(), first);
    WaitForTheEnd(events, 4);  // the cancel, the second's end, the first's apply and end
    EXPECT_EQ(generator->LastError(), "");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}
