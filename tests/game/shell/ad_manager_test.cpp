// The ad manager on a driven clock, against the reference service's house ads and against a
// server that is not there.

#include <algorithm>

#include "engine/core/build_scope.hpp"
#include "engine/core/time.hpp"
#include "game/shell/ad_manager.hpp"
#include "shell_fixture.hpp"
#include "tests/support/embedded_service.hpp"
#include "tests/support/main_loop.hpp"
#include "tests/support/scripted_server.hpp"

namespace shell_test {
namespace {

using engine::LogLevel;

constexpr const char* kLoading = "Loading the interstitial ad.";
constexpr const char* kNotLoaded = "Interstitial ad not loaded, retrying...";
constexpr const char* kShowing = "Showing interstitial ad";

class AdManagerTest : public ShellTest {
protected:
    // A load asked for by the last turn is still on its way when a test ends; once the loop is
    // gone its reply is never taken, and the request, its picture and the waiting coroutine stay
    // behind as a leak. Let every load come to its outcome first.
    void TearDown() override {
        EXPECT_TRUE(loop.RunUntil([&] { return Outcomes() >= Count(LogLevel::Info, kLoading); },
                                  support::kAwaitTimeout));
        ShellTest::TearDown();
    }

    engine::Ref<game::AdManager> StartManager() {
        auto manager = engine::GameObject::Create("AdManager")->AddComponent<game::AdManager>();
        manager->SetRandomSeed(7);
        loop.RunFrame(0.02);
        return manager;
    }
    std::size_t Outcomes() const {
        std::size_t n = 0;
        for (const auto& text : log.Texts(LogLevel::Info)) n += text.rfind("Interstitial ad loaded with response: ", 0) == 0;
        for (const auto& text : log.Texts(LogLevel::Error))
            n += text.rfind("Interstitial ad failed to load with error: ", 0) == 0;
        return n;
    }
    std::size_t Count(LogLevel level, const std::string& text) const {
        auto texts = log.Texts(level);
        return std::size_t(std::count(texts.begin(), texts.end(), text));
    }
    // Game time runs only while no load is waiting for its reply: the replies come in real time,
    // and a driven clock must not outrun them.
    void AdvanceGameTime(double seconds, double dt = 0.25) {
        for (double t = 0; t < seconds - 1e-9; t += dt) {
            ASSERT_TRUE(loop.RunUntil([&] { return Outcomes() >= Count(LogLevel::Info, kLoading); },
                                      support::kAwaitTimeout));
            loop.RunFrame(dt);
        }
    }
};

TEST_F(AdManagerTest, WithoutANetworkEveryTurnWarnsAndAsksAgainAndTheBannerStaysEmpty) {
    int port;
    {
        support::ScriptedServer gone;
        gone.Start();
        port = gone.Port();
    }
    engine::MobileAds::SetAdServerUrl("http://127.0.0.1:" + std::to_string(port) + "/ads/v1");
    auto manager = StartManager();
    AdvanceGameTime(1);
    EXPECT_TRUE(engine::MobileAds::IsInitialized());
    ASSERT_TRUE(manager->bannerView);
    EXPECT_FALSE(manager->bannerView->IsVisible());
    EXPECT_EQ(Count(LogLevel::Info, kLoading), 1u);
    ASSERT_EQ(log.Count(LogLevel::Error), 1u);
    EXPECT_EQ(log.Texts(LogLevel::Error)[0].rfind("Interstitial ad failed to load with error: Could not reach", 0), 0u);

    // Three turns of at most 300 s each: one warning and one new request per turn, no sooner.
    AdvanceGameTime(239);
    EXPECT_EQ(Count(LogLevel::Warning, kNotLoaded), 0u);
    AdvanceGameTime(61);
    EXPECT_EQ(Count(LogLevel::Warning, kNotLoaded), 1u);
    EXPECT_EQ(Count(LogLevel::Info, kLoading), 2u);
    AdvanceGameTime(600);
    EXPECT_GE(Count(LogLevel::Warning, kNotLoaded), 3u);
    EXPECT_EQ(Count(LogLevel::Info, kLoading), Count(LogLevel::Warning, kNotLoaded) + 1);
    EXPECT_EQ(Count(LogLevel::Info, kShowing), 0u);
    EXPECT_FALSE(manager->bannerView->IsVisible());
    EXPECT_FALSE(manager->_interstitialAd);
}

TEST_F(AdManagerTest, InterstitialsComeAtLeast240SecondsApartAndStayUpUntilClosed) {
    support::EmbeddedService service(support::TestServiceOptions());
    engine::MobileAds::SetAdServerUrl(service.BaseUrl() + "/ads/v1");
    auto manager = StartManager();
    const float startedAt = engine::Time::GameTime();
    std::vector<float> shownAt;
    std::shared_ptr<engine::InterstitialAd> lastShown;
    for (int frame = 0; frame < 4 * 1300 && shownAt.size() < 3; ++frame) {
        AdvanceGameTime(0.25);
        if (manager->ShowingInterstitial() && manager->ShowingInterstitial() != lastShown) {
            lastShown = manager->ShowingInterstitial();
            shownAt.push_back(engine::Time::GameTime() - startedAt);
            // The next one is already on its way; the one on screen stays until closed.
            EXPECT_NE(manager->_interstitialAd, lastShown);
            EXPECT_TRUE(lastShown->IsShowing());
            if (shownAt.size() == 1) {
                AdvanceGameTime(10);
                EXPECT_TRUE(lastShown->IsShowing());
            }
            // The second one is closed as on a desktop, with Escape; the others by their X.
            if (shownAt.size() == 2) {
                Ui().Key(engine::UiKey::Escape);
            } else {
                Ui().Click("InterstitialCloseButton");
            }
            EXPECT_FALSE(lastShown->IsShowing());
            EXPECT_TRUE(lastShown->IsDestroyed());
            EXPECT_FALSE(manager->ShowingInterstitial());
        }
    }
    ASSERT_EQ(shownAt.size(), 3u);
    EXPECT_GE(shownAt[0], 240.0f);
    EXPECT_LE(shownAt[0], 301.0f);
    for (std::size_t i = 1; i < shownAt.size(); ++i) EXPECT_GE(shownAt[i] - shownAt[i - 1], 240.0f);
    EXPECT_EQ(Count(LogLevel::Info, kShowing), 3u);
    EXPECT_EQ(Count(LogLevel::Warning, kNotLoaded), 0u);
    EXPECT_TRUE(manager->bannerView->IsVisible());
}

TEST_F(AdManagerTest, DestroyingItEndsTheScheduleAndFreesBothAds) {
    support::EmbeddedService service(support::TestServiceOptions());
    engine::MobileAds::SetAdServerUrl(service.BaseUrl() + "/ads/v1");
    auto manager = StartManager();
    ASSERT_TRUE(loop.RunUntil([&] { return manager->_interstitialAd && manager->bannerView->IsLoaded(); },
                              support::kAwaitTimeout));
    auto bannerRoot = manager->bannerView->Root();
    auto interstitialPicture = manager->_interstitialAd->Picture();
    auto interstitial = manager->_interstitialAd;
    ASSERT_TRUE(bannerRoot);
    ASSERT_TRUE(interstitialPicture);

    engine::Object::Destroy(engine::RefTo(manager->GameObject()));
    loop.RunFrame(0.02);
    EXPECT_FALSE(bannerRoot);
    EXPECT_FALSE(interstitialPicture);
    EXPECT_TRUE(interstitial->IsDestroyed());
    log.Clear();
    AdvanceGameTime(700);
    EXPECT_EQ(log.Count(LogLevel::Warning) + log.Count(LogLevel::Info), 0u);
}

}  // namespace
}  // namespace shell_test
