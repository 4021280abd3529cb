// The generator against the reference service behind the fault proxy: a picture cut short fails
// the generation with its error and keeps the sky on show, and a service that stops during a
// generation and starts again on its database either ends the generation in a clear error (no
// retry policy, the SDK's default) or lets it finish (a host that set one).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/render/render_settings.hpp"
#include "generator_fixture.hpp"
#include "generator_test_support.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/retry_policy.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"
#include "tests/support/fault_proxy.hpp"

using namespace generator_test;
using support::Fault;

namespace {

constexpr const char* kPolls = "/api/v1/imagine/requests/";

}  // namespace

class GeneratorFaultsTest : public GeneratorTest {
protected:
    void TearDown() override {
        vellacor::RetryPolicy::Set({});
        GeneratorTest::TearDown();
        proxy.reset();
    }

    // The service on a database file, jobs that wait in each state until the clock is moved.
    service::ServiceOptions OnFile() const {
        service::ServiceOptions options = support::TestServiceOptions();
        options.database = (cacheDir / "skybox.db").string();
        options.dataDir = cacheDir / "skybox-files";
        options.stageSeconds = 1000;
        return options;
    }

    // The scene and a loaded catalogue, talking to the service through the proxy.
    void Ready(service::ServiceOptions options) {
        service.Start(options);
        proxy.emplace(service.Port());
        BuildScene();
        generator->SetConfigurationAsset(vellacor::VellacorConfiguration(service.Key(), proxy->BaseUrl()));
        generator->SetCubemapFaceSize(16);
        Await(generator->LoadAsync());
        ASSERT_EQ(generator->CurrentState(), State::Ready);
        generator->SetSelectedStyle(vellacor::FindStyle(generator->AllModelStyleFamilies(), {.id = 101}));
        ASSERT_TRUE(generator->SelectedStyle());
    }

    // Generates `prompt` and runs until the generation has ended.
    void Generate(const std::string& prompt, const std::function<void()>& whileRunning = {}) {
        Events events(*generator);
        generator->SetPrompt(prompt);
        generator->GenerateSkybox();
        if (whileRunning) whileRunning();
        ASSERT_TRUE(RunUntil([&] {
            return std::count(events.states.begin(), events.states.end(), State::Ready) >= 2 &&
                   generator->PercentageCompleted() == -1.0f;
        }));
    }

    // Names in the download cache folder (entries and anything half written).
    std::vector<std::string> CacheNames() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator(cacheDir / vellacor::Rest::DownloadCacheFolderName, error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    void RestartDuringAGeneration(bool retry);
    void ExpectNothingHalfWritten() const {
        for (const auto& name : CacheNames()) EXPECT_FALSE(name.ends_with(".partial")) << name;
    }

    std::optional<support::FaultProxy> proxy;
};

TEST_F(GeneratorFaultsTest, APictureCutShortFailsTheGenerationAndKeepsTheSky) {
    service::ServiceOptions options = support::TestServiceOptions();
    Ready(options);
    Generate("a calm lake at noon");
    ASSERT_EQ(generator->LastError(), "");
    const auto shown = mesh->SkyboxAsset();
    ASSERT_TRUE(shown && shown->SkyboxTexture());
    const auto cached = CacheNames();

    struct Case {
        const char* name;
        Fault::Cut cut;
    };
    for (const Case& c : {Case{"the connection closes early", Fault::Cut::Close},
                          Case{"the service's file is short", Fault::Cut::ShortFile}}) {
        SCOPED_TRACE(c.name);
        proxy->ClearRules();
        proxy->Add({"GET", "/files/", Fault::CutBody(700, c.cut), -1});
        Generate(std::string("a desert at dusk, ") + c.name);
        EXPECT_EQ(generator->CurrentState(), State::Ready);
        EXPECT_EQ(generator->LastError().rfind(std::string(Generator::GenerateFailedPrefix), 0), 0u)
            << generator->LastError();
        EXPECT_EQ(mesh->SkyboxAsset(), shown);
        EXPECT_EQ(engine::RenderSettings::Skybox(), shown->SkyboxMaterial());
        EXPECT_EQ(meshRenderer->SharedMaterial(), shown->DepthMaterial());
        EXPECT_EQ(CacheNames(), cached) << "nothing cut short is kept, not even in part";
    }
}

// Stops the service once the job is pending and, after a poll found it gone, starts it again on
// the same database (with `retry`, while the generation still runs) with the job's time run out.
void GeneratorFaultsTest::RestartDuringAGeneration(bool retry) {
    vellacor::RetryPolicy policy;
    policy.totalSeconds = retry ? 60 : 0;
    policy.firstDelaySeconds = 0.05;
    policy.maxDelaySeconds = 0.2;
    vellacor::RetryPolicy::Set(policy);
    const auto options = OnFile();
    Ready(options);
    auto restart = [&] {
        // Back on the same database, with jobs (the running one and its exports) that are due.
        auto again = options;
        again.stageSeconds = 0;
        service.Start(again);
        proxy->SetUpstream(service.Port());
    };
    Generate("a city at night", [&] {
        ASSERT_TRUE(RunUntil([&] { return generator->PercentageCompleted() >= 20.0f; }));
        const int polls = proxy->Count(kPolls);
        service.Stop();
        ASSERT_TRUE(RunUntil([&] { return proxy->Count(kPolls) > polls; }));
        if (retry) restart();
    });
    if (retry) return;
    EXPECT_EQ(generator->LastError().rfind(std::string(Generator::GenerateFailedPrefix), 0), 0u)
        << generator->LastError();
    EXPECT_FALSE(mesh->SkyboxAsset());
    ExpectNothingHalfWritten();
    // The job outlived the stop: once the service is back it completes, and can be shown.
    restart();
    vellacor::VellacorClient client(vellacor::VellacorConfiguration(service.Key(), proxy->BaseUrl()));
    auto page = Await(client.SkyboxEndpoint().GetSkyboxHistoryAsync());
    ASSERT_FALSE(page->Items().empty());
    const auto record = Await(client.SkyboxEndpoint().GetSkyboxInfoAsync(page->Items().front()->Id()));
    EXPECT_NE(record->Prompt().find("a city at night"), std::string::npos);
    EXPECT_EQ(record->Status(), vellacor::Status::Complete);
    Await(generator->DownloadResultAsync(record, true));
}

TEST_F(GeneratorFaultsTest, WithoutRetriesAServiceThatStopsEndsTheGenerationInAClearError) {
    RestartDuringAGeneration(false);
    ASSERT_TRUE(mesh->SkyboxAsset());
    EXPECT_TRUE(mesh->SkyboxAsset()->SkyboxTexture());
    ExpectNothingHalfWritten();
}

TEST_F(GeneratorFaultsTest, WithRetriesAGenerationOutlivesARestartOfTheService) {
    RestartDuringAGeneration(true);
    EXPECT_EQ(generator->LastError(), "");
    ASSERT_TRUE(mesh->SkyboxAsset());
    EXPECT_TRUE(mesh->SkyboxAsset()->SkyboxTexture());
    ExpectNothingHalfWritten();
}
