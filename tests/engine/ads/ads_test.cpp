// The ad layer against real servers on loopback: the reference service's house ads, and a
// scripted server for every way a creative can be refused.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/ads/banner_view.hpp"
#include "engine/ads/interstitial_ad.hpp"
#include "engine/ads/mobile_ads.hpp"
#include "engine/app/frame_loop.hpp"
#include "engine/core/application.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/screen.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "tests/support/embedded_service.hpp"
#include "tests/support/main_loop.hpp"
#include "tests/support/scripted_server.hpp"

namespace {

using engine::AdError;

// Drives interstitials and banners through their whole life: load over HTTP, display, click, close
// and destruction. Replies reach the ad objects while the frame loop runs, so each test starts a
// load and then pumps the loop until a callback or event has counted it. URLs that a click would
// open are collected in a list instead of reaching a browser. The ad server address is global
// state, so a test sets it before its first load.
class AdsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The rectangles checked in the tests are computed for this screen size.
        engine::Screen::SetSize(1280, 720);
        engine::Application::SetUrlOpener([this](const std::string& url) { opened.push_back(url); });
    }
    // The scene, URL opener, ad settings and screen are reached through static calls and outlive
    // the fixture. The opener in particular captures this fixture and would be left with a
    // dangling pointer.
    void TearDown() override {
        engine::SceneManager::ActiveScene().DestroyAll();
        engine::Application::SetUrlOpener(nullptr);
        engine::MobileAds::Reset();
        engine::Screen::Reset();
    }

    // What the load callback delivered. The callback shares ownership of it, so a call that
    // arrives after LoadInterstitial has returned still writes to live memory.
    struct Loaded {
        // Counted rather than flagged, so that a callback made twice is noticed.
        int calls = 0;
        std::shared_ptr<engine::InterstitialAd> ad;
        std::optional<AdError> error;
    };
    std::shared_ptr<Loaded> LoadInterstitial(const std::string& unit = "unit-1") {
        auto loaded = std::make_shared<Loaded>();
        engine::InterstitialAd::Load(unit, {}, [loaded](auto ad, auto error) {
            ++loaded->calls;
            loaded->ad = std::move(ad);
            loaded->error = std::move(error);
        });
        // Pumps frames until the first callback or the timeout. After a timeout the caller still
        // gets the object, with calls at 0.
        EXPECT_TRUE(loop.RunUntil([&] { return loaded->calls > 0; }, support::kAwaitTimeout));
        loop.Step(3);  // a second call would come now
        return loaded;
    }

    // A valid 8 by 4 RGBA picture, encoded at run time; its 128 raw bytes all have the same value.
    static std::string Png() {
        std::vector<std::uint8_t> rgba(8 * 4 * 4, 200);
        auto png = engine::EncodePng(rgba.data(), 8, 4, 4);
        return std::string(png.begin(), png.end());
    }

    engine::FrameLoop loop;
    std::vector<std::string> opened;
};

TEST_F(AdsTest, AHouseInterstitialShowsFullScreenOpensItsPageClosesOnceAndIsFreed) {
    support::EmbeddedService service(support::TestServiceOptions());
    // The trailing slash is deliberate coverage: the banner test sets the same address without
    // one, and both must work.
    engine::MobileAds::SetAdServerUrl(service.BaseUrl() + "/ads/v1/");
    auto loaded = LoadInterstitial();
    ASSERT_EQ(loaded->calls, 1);
    ASSERT_TRUE(loaded->ad) << loaded->error->ToString();
    auto ad = loaded->ad;
    EXPECT_TRUE(ad->CanShowAd());
    // 1200 by 800 gives the aspect of 1.5 that the on-screen rectangle is held to further down.
    EXPECT_EQ(ad->Picture()->Width(), 1200);
    EXPECT_EQ(ad->Picture()->Height(), 800);
    EXPECT_NE(ad->GetResponseInfo().ToString().find("CreativeId: sunset-coast"), std::string::npos);

    int openedEvents = 0, closedEvents = 0;
    // Subscribed before Show, so an event raised during that call is counted as well.
    ad->OnAdFullScreenContentOpened().Subscribe([&] { ++openedEvents; });
    ad->OnAdFullScreenContentClosed().Subscribe([&] { ++closedEvents; });
    ad->Show();
    ASSERT_TRUE(ad->IsShowing());
    EXPECT_FALSE(ad->CanShowAd());
    // The harness advances by running frames of the same loop, so its clicks and the ad's own
    // updates share one sequence of frames.
    engine::UiTestHarness harness([&](double dt) { loop.RunFrame(dt); });
    harness.Step(2);
    // The picture fills the screen's height less the close button's row, at its own aspect.
    auto& picture = engine::UiTestHarness::Get("InterstitialPicture");
    const auto rect = picture.GetComponent<engine::RectTransform>()->ScreenRect();
    EXPECT_NEAR(rect.width / rect.height, 1.5f, 0.01f);
    EXPECT_GT(rect.height, 500);

    harness.Click("InterstitialPicture");
    // Following the link does not close the ad; the close button is still there to be clicked
    // next.
    EXPECT_EQ(opened, std::vector<std::string>{"https://vellacor.example/worlds/sunset-coast"});
    harness.Click("InterstitialCloseButton");
    EXPECT_FALSE(ad->IsShowing());
    EXPECT_EQ(openedEvents, 1);
    EXPECT_EQ(closedEvents, 1);
    ad->Show();  // shown once only
    EXPECT_FALSE(ad->IsShowing());

    // This handle turns false once the texture is destroyed, which is how the test sees that the
    // picture was freed and not merely dropped by the ad.
    engine::Ref<engine::Texture2D> texture = ad->Picture();
    ad->Destroy();
    loop.Step(1);
    EXPECT_FALSE(texture);
    EXPECT_FALSE(engine::UiTestHarness::Find("InterstitialAd"));
}

TEST_F(AdsTest, EveryBadReplyIsALoadErrorWithoutAnAd) {
    struct Case {
        const char* name;
        // Status and body answer the ad request only; the pictures have fixed replies of their own
        // in the handler below.
        int status;
        std::string body;
        AdError::Code code;
    };
    const std::string png = Png();
    // A 500 is a network error and a 204 means no fill. Whatever goes wrong after a 200 is an
    // internal error, even a picture that answers 404. The oversized reply is otherwise a complete
    // ad with a good picture, so only its length, over 70000 bytes against a limit of 65536, can
    // be the reason for refusing it.
    const std::vector<Case> cases = {
        {"server error", 500, R"({"error":"boom"})", AdError::NetworkError},
        {"nothing to show", 204, "", AdError::NoFill},
        {"not JSON", 200, "<html>", AdError::InternalError},
        {"no click-through", 200, R"({"id":"a","image_url":"/pic.png"})", AdError::InternalError},
        {"script click-through", 200, R"j({"id":"a","image_url":"/pic.png","click_url":"javascript:alert(1)"})j",
         AdError::InternalError},
        {"file click-through", 200, R"({"id":"a","image_url":"/pic.png","click_url":"file:///etc/passwd"})",
         AdError::InternalError},
        {"picture elsewhere than the web", 200, R"({"id":"a","image_url":"file:///etc/passwd","click_url":"https://x.example/"})",
         AdError::InternalError},
        {"picture that is not an image", 200, R"({"id":"a","image_url":"/text.png","click_url":"https://x.example/"})",
         AdError::InternalError},
        {"picture missing", 200, R"({"id":"a","image_url":"/gone.png","click_url":"https://x.example/"})",
         AdError::InternalError},
        {"picture too wide", 200, R"({"id":"a","image_url":"/wide.png","click_url":"https://x.example/"})",
         AdError::InternalError},
        {"reply over 64 KiB", 200, R"({"id":"a","image_url":"/pic.png","click_url":"https://x.example/","pad":")" +
                                       std::string(70000, 'x') + "\"}",
         AdError::InternalError},
    };
    // A real PNG of 5000 by 2 pixels: it decodes, so its width is what gets it refused, not
    // damaged data.
    std::vector<std::uint8_t> wideRgba(5000 * 2 * 4, 90);
    const auto widePng = engine::EncodePng(wideRgba.data(), 5000, 2, 4);
    const std::string wide(widePng.begin(), widePng.end());
    support::ScriptedServer server;
    server.Start();
    engine::MobileAds::SetAdServerUrl(server.Url("/ads"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case installs its own handler and starts with an empty request log; the count of
        // request lines below depends on that.
        server.Reset([&](const support::ReceivedRequest& request) -> support::ScriptedReply {
            if (request.path == "/pic.png") return {200, png, "image/png"};
            // The content type claims a PNG but the bytes are text, so trusting the header is not
            // enough to pass.
            if (request.path == "/text.png") return {200, "hello", "image/png"};
            if (request.path == "/wide.png") return {200, wide, "image/png"};
            if (request.path == "/gone.png") return {404, "{}"};
            return {c.status, c.body};
        });
        auto loaded = LoadInterstitial();
        EXPECT_EQ(loaded->calls, 1);
        EXPECT_FALSE(loaded->ad);
        // ASSERT, because the lines after it dereference the error.
        ASSERT_TRUE(loaded->error);
        EXPECT_EQ(loaded->error->GetCode(), c.code) << loaded->error->ToString();
        EXPECT_FALSE(loaded->error->GetMessage().empty());
        // A refused click-through is refused before the picture is fetched.
        if (std::string(c.name).find("click-through") != std::string::npos) {
            // The single line is the ad request itself; a fetched picture would add a second.
            EXPECT_EQ(server.Lines().size(), 1u);
        }
    }
    // The unit travels escaped.
    server.Reset([](const support::ReceivedRequest&) { return support::ScriptedReply{204, ""}; });
    LoadInterstitial("home screen/1");
    // A 204 brings no picture to fetch, so the ad request is the only one.
    ASSERT_EQ(server.Requests().size(), 1u);
    // The space and the slash would break the query if sent raw; the server has to read back the
    // same text.
    EXPECT_EQ(server.Requests()[0].query.at("unit"), "home screen/1");
    EXPECT_EQ(server.Requests()[0].query.at("format"), "interstitial");
}

TEST_F(AdsTest, WithoutAServerEveryLoadFailsOnce) {
    // A server is started only to learn a port and is destroyed at the end of the inner scope, so
    // the connection attempt finds nobody listening there.
    int port;
    {
        support::ScriptedServer gone;
        gone.Start();
        port = gone.Port();
    }
    struct Case {
        const char* name;
        std::string server;
        // A well-formed address that nobody answers is a network error; an address that is not
        // http or https is an invalid request. Either way the callback comes exactly once, with an
        // error and no ad.
        AdError::Code code;
    };
    for (const Case& c : {Case{"unreachable", "http://127.0.0.1:" + std::to_string(port) + "/ads", AdError::NetworkError},
                          Case{"not set", "", AdError::InvalidRequest},
                          Case{"not the web", "ftp://127.0.0.1/ads", AdError::InvalidRequest}}) {
        SCOPED_TRACE(c.name);
        engine::MobileAds::SetAdServerUrl(c.server);
        auto loaded = LoadInterstitial();
        EXPECT_EQ(loaded->calls, 1);
        EXPECT_FALSE(loaded->ad);
        ASSERT_TRUE(loaded->error);
        EXPECT_EQ(loaded->error->GetCode(), c.code);
    }
}

TEST_F(AdsTest, ABannerSitsAtTheBottomInItsStandardSizeHidesShowsOpensAndIsFreed) {
    support::EmbeddedService service(support::TestServiceOptions());
    engine::MobileAds::SetAdServerUrl(service.BaseUrl() + "/ads/v1");
    engine::BannerView banner("banner-unit", engine::AdSize::Banner(), engine::AdPosition::Bottom);
    EXPECT_FALSE(banner.IsVisible());
    EXPECT_FALSE(banner.Root()->ActiveSelf());  // empty until a creative arrives
    int loads = 0;
    // Subscribed before LoadAd, so the loaded event cannot be missed.
    banner.OnBannerAdLoaded().Subscribe([&] { ++loads; });
    banner.LoadAd({});
    ASSERT_TRUE(loop.RunUntil([&] { return loads > 0; }, support::kAwaitTimeout));
    EXPECT_TRUE(banner.IsVisible());
    engine::UiTestHarness harness([&](double dt) { loop.RunFrame(dt); });
    harness.Step(1);
    const auto rect = engine::UiTestHarness::Get("BannerAd").GetComponent<engine::RectTransform>()->ScreenRect();
    // Centred: (1280 - 320) / 2 = 480. Together with y = 0 for a bottom banner, this shows that
    // screen rectangles are measured from the bottom edge.
    EXPECT_FLOAT_EQ(rect.x, (1280 - 320) / 2.0f);
    EXPECT_FLOAT_EQ(rect.y, 0);
    EXPECT_FLOAT_EQ(rect.width, 320);
    EXPECT_FLOAT_EQ(rect.height, 50);

    banner.Hide();
    EXPECT_FALSE(banner.Root()->ActiveSelf());
    banner.Show();
    EXPECT_TRUE(banner.Root()->ActiveSelf());
    harness.Click("BannerAd");
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], banner.ClickUrl());
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(opened[0].rfind("https://vellacor.example/", 0), 0u);

    // A scene load that takes the canvas is survived: showing again builds it anew.
    engine::Object::Destroy(banner.Root());
    loop.Step(1);
    banner.Show();
    ASSERT_TRUE(banner.Root());
    EXPECT_TRUE(banner.IsVisible());

    // A separate handle to the rebuilt root, so its destruction can be checked after the banner
    // has been destroyed.
    auto root = banner.Root();
    banner.Destroy();
    loop.Step(1);
    EXPECT_FALSE(root);
    EXPECT_TRUE(banner.IsDestroyed());
    EXPECT_FALSE(banner.IsVisible());
}

TEST_F(AdsTest, AFailedBannerStaysEmptyAndADestroyedOneIgnoresItsLateReply) {
    support::ScriptedServer server;
    server.Start([&](const support::ReceivedRequest&) {
        // Holds every reply until Release, which lets the test destroy one banner while its
        // request is certainly unanswered.
        server.WaitForRelease();
        return support::ScriptedReply{503, "{}"};
    });
    engine::MobileAds::SetAdServerUrl(server.Url("/ads"));
    engine::BannerView failing("unit", engine::AdSize::Banner(), engine::AdPosition::Bottom);
    std::vector<std::string> failures;
    failing.OnBannerAdLoadFailed().Subscribe([&](const AdError& error) { failures.push_back(error.GetMessage()); });
    failing.LoadAd({});

    auto gone = std::make_unique<engine::BannerView>("unit", engine::AdSize::Banner(), engine::AdPosition::Top);
    bool lateEvent = false;
    gone->OnBannerAdLoadFailed().Subscribe([&](const AdError&) { lateEvent = true; });
    gone->LoadAd({});
    // Both requests must have reached the server before one banner goes; otherwise the destroyed
    // banner might never have had a reply on its way.
    ASSERT_TRUE(loop.RunUntil([&] { return server.Requests().size() >= 2; }, support::kAwaitTimeout));
    // Destroys the banner in mid-request. The lambda that sets lateEvent must not run from here
    // on.
    gone.reset();
    server.Release();
    ASSERT_TRUE(loop.RunUntil([&] { return !failures.empty(); }, support::kAwaitTimeout));
    // The surviving banner's failure may come in first, so a few more frames give the other reply
    // time to show up, and would also reveal a repeated failure event.
    loop.Step(5);
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_FALSE(lateEvent);
    EXPECT_FALSE(failing.IsVisible());
    EXPECT_FALSE(failing.IsLoaded());
    EXPECT_FALSE(failing.Root()->ActiveSelf());
}

}  // namespace
