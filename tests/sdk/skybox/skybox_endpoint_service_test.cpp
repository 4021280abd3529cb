// Every endpoint operation against the reference Skybox service, in-process on loopback.

#include <gtest/gtest.h>

#include <filesystem>

#include "engine/async/progress.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/render/cubemap.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/skybox/default_export_options.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"
#include "skybox_test_fixture.hpp"
#include "tests/support/embedded_service.hpp"

using namespace vellacor;

namespace {

// Drives the client's endpoint calls against a service running in the same process and checks the
// records, files, history and errors that come back. A test first calls StartService, which starts
// the service and then builds the client from its key and address; Endpoint() dereferences that
// client, so it can't be used earlier. Generate wraps the common case of starting a job and
// waiting for its end. Counts are compared with a figure read beforehand, because the service
// begins with records of its own. The constant is the polling interval in seconds, so jobs are
// asked about every 20 ms.
constexpr double kPoll = 0.02;

}  // namespace

class SkyboxServiceTest : public SkyboxTest {
protected:
    // The defaults let jobs run through without a stage delay and keep the request limit out of
    // the way. A test that needs a job to stay running passes a long stage, and one that needs
    // refusals passes a low limit.
    void StartService(double stageSeconds = 0, int rateLimit = 600) {
        service::ServiceOptions options = support::TestServiceOptions();
        options.stageSeconds = stageSeconds;
        options.rateLimit = rateLimit;
        service_.Start(options);
        // The key and the address are read from the started service, so this has to follow Start.
        client = std::make_unique<VellacorClient>(VellacorConfiguration(service_.Key(), service_.BaseUrl()));
    }
    // The base class cleans up first, then the client goes while the service still answers, and
    // the service stops last.
    void TearDown() override {
        SkyboxTest::TearDown();
        client.reset();
        service_.Stop();
    }
    SkyboxEndpoint& Endpoint() { return client->SkyboxEndpoint(); }

    // The default is an empty list, which asks for no exports. That differs from std::nullopt,
    // which makes the endpoint request its default exports and would add jobs to each call. A null
    // style is sent as style id 0.
    SkyboxInfoPtr Generate(std::string prompt, std::optional<std::vector<SkyboxExportOption>> exports =
                                                   std::vector<SkyboxExportOption>{},
                           SkyboxStylePtr style = nullptr) {
        return Await(Endpoint().GenerateSkyboxAsync(SkyboxRequest(style, std::move(prompt)),
                                                    std::move(exports), nullptr, kPoll));
    }

    support::EmbeddedService service_;
    std::unique_ptr<VellacorClient> client;
};

TEST_F(SkyboxServiceTest, GenerationRunsToCompletionWithItsExportsAndAssetsLoaded) {
    StartService();
    auto menu = Await(Endpoint().GetSkyboxStylesMenuAsync(SkyboxModel::Model3));
    ASSERT_FALSE(menu.empty());
    // A family is a group, not a style to generate with, so its first member is used instead.
    SkyboxStylePtr style = menu.front()->IsFamily() ? menu.front()->FamilyStyles()->front() : menu.front();

    std::vector<Status> reported;
    auto progress = std::make_shared<engine::ImmediateProgress<SkyboxInfoPtr>>(
        [&](const SkyboxInfoPtr& skybox) { reported.push_back(skybox->Status()); });
    // The capture starts before the generation, so the error count at the end covers the
    // generation, its exports and the loading of the assets.
    engine::LogCapture log;
    auto skybox = Await(Endpoint().GenerateSkyboxAsync(
        SkyboxRequest(style, "sunset over the ocean", "", std::nullopt, 42),
        std::vector<SkyboxExportOption>{DefaultExportOptions::Equirectangular_JPG(),
                                        DefaultExportOptions::DepthMap_PNG(),
                                        DefaultExportOptions::CubeMap_PNG(),
                                        DefaultExportOptions::HDRI_HDR()},
        progress, kPoll));

    EXPECT_EQ(skybox->Status(), Status::Complete);
    EXPECT_EQ(skybox->Prompt(), "sunset over the ocean");
    EXPECT_EQ(skybox->SkyboxStyleId(), style->Id());
    EXPECT_EQ(skybox->Seed(), 42);
    EXPECT_EQ(skybox->Client(), client.get());
    EXPECT_GT(skybox->RateLimit(), 0);
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.back(), Status::Complete);

    ASSERT_TRUE(skybox->Thumbnail());
    EXPECT_GT(skybox->Thumbnail()->Width(), 0);
    // The PNG panorama was not among the four requested exports, yet it has to be present too,
    // beside the requested JPG and depth map.
    for (const auto* key : {"equirectangular-jpg", "equirectangular-png", "depth-map-png"}) {
        ASSERT_TRUE(skybox->ExportedAssets().contains(key)) << key;
    }
    engine::Ref<engine::Texture2D> panorama;
    ASSERT_TRUE(skybox->TryGetAsset(DefaultExportOptions::Equirectangular_JPG(), panorama));
    EXPECT_EQ(panorama->Width(), 256);
    EXPECT_EQ(panorama->Height(), 128);
    EXPECT_EQ(panorama->Name(), skybox->ObfuscatedId() + "-equirectangular-jpg");

    // The cube-map zip was unpacked next to itself in the cache and assembled.
    engine::Ref<engine::Cubemap> cube;
    ASSERT_TRUE(skybox->TryGetAsset(DefaultExportOptions::CubeMap_PNG(), cube));
    ASSERT_TRUE(cube);
    EXPECT_GT(cube->Size(), 0);
    // A cube map of the right size could still be blank, so at least one byte of a face must
    // differ from zero.
    bool painted = false;
    for (auto byte : cube->FacePixels(engine::CubemapFace::PositiveZ)) painted |= byte != 0;
    EXPECT_TRUE(painted);
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(Rest::DownloadCacheDirectory()) /
                                              (skybox->ObfuscatedId() + "-cube-map-default-png")));

    // The HDR file is only cached; asking for it as an asset warns.
    std::string cached;
    ASSERT_TRUE(skybox->TryGetAssetCachePath(DefaultExportOptions::HDRI_HDR(), cached));
    EXPECT_EQ(cached, "file://" + (std::filesystem::path(Rest::DownloadCacheDirectory()) /
                                   (skybox->ObfuscatedId() + "-hdri-hdr.hdr")).string());
    engine::Ref<engine::Texture2D> none;
    // The file is in the cache, but no texture was made from it, so the lookup fails with a
    // warning and not an error.
    EXPECT_FALSE(skybox->TryGetAsset(DefaultExportOptions::HDRI_HDR(), none));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "hdri-hdr exists, but has not been loaded. Have you called LoadAssetsAsync?"));
    // This export was not requested. The variable still holds the HDR path from above, so the
    // empty string shows that a failed lookup clears it.
    EXPECT_FALSE(skybox->TryGetAssetCachePath(DefaultExportOptions::Video_Square_MP4(), cached));
    EXPECT_EQ(cached, "");
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

TEST_F(SkyboxServiceTest, AnExportOfItsOwnAddsTheFileAndLoadsIntoTheCache) {
    StartService();
    auto skybox = Generate("snow on the mountains");
    // Exporting returns a record that lists the new file but doesn't download it. LoadAssetAsync
    // does that, which is why the cache lookup fails before it and succeeds after it.
    auto exported = Await(Endpoint().ExportSkyboxAsync(skybox, DefaultExportOptions::HDRI_HDR(), nullptr, kPoll));
    ASSERT_TRUE(exported->Exports().contains("hdri-hdr"));
    std::string cached;
    EXPECT_FALSE(exported->TryGetAssetCachePath(DefaultExportOptions::HDRI_HDR(), cached));
    Await(exported->LoadAssetAsync(DefaultExportOptions::HDRI_HDR()));
    EXPECT_TRUE(exported->TryGetAssetCachePath(DefaultExportOptions::HDRI_HDR(), cached));
    // The cache path is a file address, so its seven-character prefix is cut off before the file
    // system is asked.
    EXPECT_TRUE(std::filesystem::exists(cached.substr(std::string("file://").size())));
}

TEST_F(SkyboxServiceTest, HistoryPagesFiltersAndFavourites) {
    StartService();
    // A fresh service holds a few sample skyboxes of its own.
    const int samples = Await(Endpoint().GetSkyboxHistoryAsync())->TotalCount();
    // The three are generated one after another, so their order is known: newest first gives
    // third, second, first, followed by the samples.
    auto first = Generate("forest at dawn");
    auto second = Generate("city lights at night");
    auto third = Generate("desert ocean road");

    SkyboxHistoryParameters page;
    page.SetLimit(2);
    page.SetOffset(0);
    page.SetOrder(SortOrder::Desc);
    auto newest = Await(Endpoint().GetSkyboxHistoryAsync(page));
    ASSERT_EQ(newest->Items().size(), 2u);
    EXPECT_EQ(newest->Items()[0]->Id(), third->Id());
    EXPECT_EQ(newest->Items()[1]->Id(), second->Id());
    EXPECT_EQ(newest->TotalCount(), samples + 3);
    EXPECT_TRUE(newest->HasMore());
    EXPECT_EQ(newest->Items()[0]->Client(), client.get());
    EXPECT_GT(newest->RateLimit(), 0);

    page.SetOffset(1);  // pages of Limit
    auto older = Await(Endpoint().GetSkyboxHistoryAsync(page));
    ASSERT_FALSE(older->Items().empty());
    EXPECT_EQ(older->Items()[0]->Id(), first->Id());
    // Two pages of two cover four records. With 3 generated records, more remain only if the
    // service had at least 2 samples.
    EXPECT_EQ(older->HasMore(), samples + 3 > 4);

    SkyboxHistoryParameters ascending;
    ascending.SetOrder(SortOrder::Asc);
    // The page returned by Await is a temporary, so the list is copied out of it before the loop.
    auto rising = Await(Endpoint().GetSkyboxHistoryAsync(ascending))->Items();
    for (std::size_t i = 1; i < rising.size(); ++i) EXPECT_LT(rising[i - 1]->Id(), rising[i]->Id());

    SkyboxHistoryParameters search;
    search.SetQueryFilter("city lights");
    auto found = Await(Endpoint().GetSkyboxHistoryAsync(search));
    ASSERT_EQ(found->Items().size(), 1u);
    EXPECT_EQ(found->Items()[0]->Id(), second->Id());

    SkyboxHistoryParameters favourites;
    favourites.SetFavoritesOnly(true);
    // Samples may already be favourites, so the count is compared with its earlier value.
    auto likedBefore = Await(Endpoint().GetSkyboxHistoryAsync(favourites))->TotalCount();
    auto liked = Await(Endpoint().ToggleFavoriteAsync(first->Id()));
    EXPECT_TRUE(liked->IsMyFavorite());
    auto likes = Await(Endpoint().GetSkyboxHistoryAsync(favourites));
    EXPECT_EQ(likes->TotalCount(), likedBefore + 1);
    for (const auto& item : likes->Items()) EXPECT_TRUE(item->IsMyFavorite());
    // The second and third skyboxes are newer but not liked, so the first one leads the filtered
    // list.
    EXPECT_EQ(likes->Items().front()->Id(), first->Id());
    EXPECT_FALSE(Await(Endpoint().ToggleFavoriteAsync(first->Id()))->IsMyFavorite());

    SkyboxHistoryParameters byStyle;
    // The skyboxes were generated without a style, so the id to filter by is taken from the record
    // the service returned.
    byStyle.SetSkyboxStyleId(first->SkyboxStyleId());
    auto sameStyle = Await(Endpoint().GetSkyboxHistoryAsync(byStyle))->Items();
    EXPECT_FALSE(sameStyle.empty());
    for (const auto& item : sameStyle) EXPECT_EQ(item->SkyboxStyleId(), first->SkyboxStyleId());
    SkyboxHistoryParameters byKey;
    byKey.SetGeneratedBy(first->ApiKeyId());
    // A lower bound, since samples may carry the same key as the three generated here.
    EXPECT_GE(Await(Endpoint().GetSkyboxHistoryAsync(byKey))->TotalCount(), 3);
}

TEST_F(SkyboxServiceTest, DeleteRemovesTheSkybox) {
    StartService();
    auto skybox = Generate("beach island");
    const int before = Await(Endpoint().GetSkyboxHistoryAsync())->TotalCount();
    EXPECT_TRUE(Await(Endpoint().DeleteSkyboxAsync(skybox->Id())));
    try {
        Await(Endpoint().GetSkyboxInfoAsync(skybox->Id()));
        // Reached only if the lookup didn't throw. The failure is not fatal, so the count below is
        // still checked.
        ADD_FAILURE() << "still there";
    } catch (const RestException& error) {
        EXPECT_EQ(error.RestResponse().Code(), 404);
    }
    EXPECT_EQ(Await(Endpoint().GetSkyboxHistoryAsync())->TotalCount(), before - 1);
}

TEST_F(SkyboxServiceTest, CancellingWhileTheJobRunsCancelsItOnTheService) {
    // A stage of 60 seconds keeps the job running far longer than the few polls made here.
    StartService(/*stageSeconds=*/60);
    engine::CancellationTokenSource source;
    int reports = 0;
    SkyboxInfoPtr last;
    auto progress = std::make_shared<engine::ImmediateProgress<SkyboxInfoPtr>>([&](const SkyboxInfoPtr& skybox) {
        last = skybox;
        // The first report comes from the reply to the start request and the second from the first
        // poll, so the cancellation falls after the job has been seen running on the service.
        if (++reports == 2) source.Cancel();
    });
    auto task = Endpoint().GenerateSkyboxAsync(SkyboxRequest(nullptr, "night sky"), std::nullopt,
                                               progress, kPoll, source.Token());
    EXPECT_THROW(Await(task), engine::OperationCanceledError);
    ASSERT_TRUE(last);
    EXPECT_TRUE(IsRunning(last->Status()));
    // The last report is a snapshot from before the cancellation, so the record is read again to
    // see what the service did. It must have left the running states without completing.
    auto after = Await(Endpoint().GetSkyboxInfoAsync(last->Id()));
    EXPECT_FALSE(IsRunning(after->Status())) << EnumName(after->Status());
    EXPECT_NE(after->Status(), Status::Complete);
}

TEST_F(SkyboxServiceTest, AJobTheServiceAbortsEndsInTheCancellationWithItsMessage) {
    StartService();
    try {
        // The marker in the prompt makes the service abort the job. An abort surfaces as a
        // cancellation even though the caller cancelled nothing, while the error marker below
        // gives an ordinary SDK exception.
        Generate("[[abort]] a sunset");
        ADD_FAILURE() << "no error";
    } catch (const engine::OperationCanceledError& error) {
        std::string message = error.what();
        EXPECT_EQ(message.rfind("Generation aborted for skybox ", 0), 0u) << message;
        EXPECT_NE(message.find("[[abort]] test hook"), std::string::npos) << message;
        // The message ends with the record itself written out as JSON.
        EXPECT_NE(message.find("\"Status\": \"Abort\""), std::string::npos) << message;
    }
    try {
        Generate("[[error]] a sunset");
        ADD_FAILURE() << "no error";
    } catch (const VellacorException& error) {
        EXPECT_NE(std::string(error.what()).find(" -> Error\nError: "), std::string::npos) << error.what();
    }
}

TEST_F(SkyboxServiceTest, TipsAndTheirAbsence) {
    StartService();
    service_->SetTips({"Name a time of day."});
    EXPECT_EQ(Await(Endpoint().GetOneTipAsync()), std::optional<std::string>("Name a time of day."));
    // With no tips left the service answers 404, which reaches the caller as an exception and not
    // as an empty optional.
    service_->SetTips({});
    try {
        Await(Endpoint().GetOneTipAsync());
        ADD_FAILURE() << "no error";
    } catch (const RestException& error) {
        EXPECT_EQ(error.RestResponse().Code(), 404);
        EXPECT_NE(std::string(error.what()).find("There is no skybox tips!"), std::string::npos);
    }
}

TEST_F(SkyboxServiceTest, AWrongKeyIsRefusedWith403AndTheLimitWith429) {
    StartService(0, /*rateLimit=*/3);
    VellacorClient stranger(VellacorConfiguration("not-a-key", service_->BaseUrl()));
    try {
        Await(stranger.SkyboxEndpoint().GetSkyboxStylesMenuAsync(SkyboxModel::Model3));
        ADD_FAILURE() << "no error";
    } catch (const RestException& error) {
        EXPECT_EQ(error.RestResponse().Code(), 403);
        // The error text must not reveal the key that the service accepts.
        EXPECT_EQ(std::string(error.what()).find(service_->ApiKeys().front()), std::string::npos);
    }
    std::optional<std::int64_t> refused;
    // Five calls are enough to pass a limit of 3, and the loop ends at the first refusal. If none
    // is refused, the optional stays empty and the comparison below fails.
    for (int i = 0; i < 5 && !refused; ++i) {
        try {
            Await(Endpoint().GetSkyboxHistoryAsync());
        } catch (const RestException& error) {
            refused = error.RestResponse().Code();
        }
    }
    EXPECT_EQ(refused, 429);
}

TEST_F(SkyboxServiceTest, TheMenuOfEachModelHoldsOnlyThatModelDisabledStylesIncluded) {
    StartService();
    for (auto model : {SkyboxModel::Model2, SkyboxModel::Model3}) {
        auto menu = Await(Endpoint().GetSkyboxStylesMenuAsync(model));
        ASSERT_FALSE(menu.empty());
        bool disabledSeen = false;
        for (const auto& entry : menu) {
            // A family is judged by its first member, as the client's filter does, because later
            // members may belong to another model.
            auto decides = entry->IsFamily() ? entry->FamilyStyles()->front() : entry;
            EXPECT_EQ(decides->Model(), model) << entry->Name();
            disabledSeen |= entry->Status() == "disabled";
            if (entry->IsFamily()) {
                for (const auto& member : *entry->FamilyStyles()) disabledSeen |= member->Status() == "disabled";
            }
        }
        // The menu passes disabled styles on; leaving them out is the generator's choice.
        EXPECT_TRUE(disabledSeen) << EnumName(model);
    }
}
