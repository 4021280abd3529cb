/*
 * Runs a banner at the bottom of the screen and interstitials at random intervals. Start requests
 * both and launches a routine that calls TakeTurn after each wait; a turn shows the loaded ad, if
 * there is one, and requests the next. _interstitialAd holds the ad that is ready, while showing_
 * keeps one that is on screen until it closes. Load callbacks compare a generation number to tell
 * whether their result is still wanted.
 */
#include "game/shell/ad_manager.hpp"

#include <cmath>
#include <limits>

#include "engine/ads/mobile_ads.hpp"
#include "engine/core/log.hpp"
#include "engine/core/transform.hpp"

namespace game {

void AdManager::Start() {
    engine::MobileAds::Initialize([](const engine::MobileAds::InitializationStatus&) {});
    RequestBanner();
    LoadInterstitialAd();
    StartRoutine([this] { return ShowInterstitialEveryFiveMinutes(); });
}

void AdManager::KeepUnderThis(const engine::Ref<engine::GameObject>& root) {
    // The ads' canvases live as long as this component's object: a scene load that keeps this
    // object keeps the banner too.
    if (root) root->Transform().SetParent(&Transform(), false);
}

void AdManager::RequestBanner() {
    if (bannerView) bannerView->Destroy();
    bannerView = std::make_unique<engine::BannerView>(adUnitId, engine::AdSize::Banner(), engine::AdPosition::Bottom);
    KeepUnderThis(bannerView->Root());
    // KeepUnderThis ignores an empty root, so repeating it on load covers a banner whose root did
    // not exist before.
    bannerView->OnBannerAdLoaded().Subscribe([this] { KeepUnderThis(bannerView->Root()); });
    bannerView->LoadAd(CreateAdRequest());
}

void AdManager::ShowBanner() {
    if (bannerView) bannerView->Show();
}

void AdManager::HideBanner() {
    if (bannerView) bannerView->Hide();
}

void AdManager::LoadInterstitialAd() {
    if (_interstitialAd) {
        if (_interstitialAd->IsShowing()) {
            if (showing_ && showing_ != _interstitialAd) showing_->Destroy();
            // An ad on screen is moved aside instead of destroyed, so loading its successor does
            // not cut it short.
            showing_ = std::move(_interstitialAd);
            // Held weakly because the callback is subscribed to the ad's own event, where a shared
            // pointer would keep the ad alive.
            std::weak_ptr<engine::InterstitialAd> weak = showing_;
            showing_->OnAdFullScreenContentClosed().Subscribe([this, weak] {
                auto ad = weak.lock();
                if (!ad || ad != showing_) return;
                // The slot is cleared before Destroy, so a repeated close event would stop at the
                // check above. The local `ad` keeps the object alive meanwhile.
                showing_.reset();
                ad->Destroy();
            });
        } else {
            _interstitialAd->Destroy();
        }
        _interstitialAd.reset();
    }
    engine::Log::Info("Loading the interstitial ad.");
    // If a second load starts before the first finishes, the counter goes from 1 to 2, and the
    // first callback, still carrying 1, destroys its ad.
    const unsigned generation = ++*loadGeneration_;
    std::weak_ptr<unsigned> alive = loadGeneration_;
    engine::InterstitialAd::Load(
        _adUnitId, CreateAdRequest(),
        [this, alive, generation](std::shared_ptr<engine::InterstitialAd> ad, std::optional<engine::AdError> error) {
            // This check must come before any use of the manager's members: once the counter is
            // gone, `this` may be too.
            auto current = alive.lock();
            if (!current) {
                if (ad) ad->Destroy();  // the manager is gone
                return;
            }
            if (!ad || error) {
                engine::Log::Error("Interstitial ad failed to load with error: " +
                                   (error ? error->GetMessage() : std::string()));
                return;
            }
            engine::Log::Info("Interstitial ad loaded with response: " + ad->GetResponseInfo().ToString());
            if (*current != generation) {
                ad->Destroy();  // a later load superseded this one
                return;
            }
            _interstitialAd = std::move(ad);
        });
}

// The wait is drawn afresh each round. The distribution excludes its upper bound, so nextafter
// moves that bound one float past kLongestWait.
engine::Routine AdManager::ShowInterstitialEveryFiveMinutes() {
    // Both ends included.
    std::uniform_real_distribution<float> wait(kShortestWait,
                                               std::nextafter(kLongestWait, std::numeric_limits<float>::max()));
    while (true) {
        co_await engine::WaitForSeconds{wait(random_)};
        TakeTurn();
    }
}

void AdManager::TakeTurn() {
    if (_interstitialAd && _interstitialAd->CanShowAd()) {
        _interstitialAd->Show();
        KeepUnderThis(_interstitialAd->Root());
        engine::Log::Info("Showing interstitial ad");
    } else {
        engine::Log::Warning("Interstitial ad not loaded, retrying...");
    }
    // Runs whether or not an ad was shown, so a failed load is tried again after the next wait.
    LoadInterstitialAd();
}

void AdManager::OnDestroy() {
    // Dropped first, so that a load finishing during or after the teardown finds no manager and
    // destroys its own ad.
    loadGeneration_.reset();
    if (bannerView) bannerView->Destroy();
    bannerView.reset();
    if (_interstitialAd) _interstitialAd->Destroy();
    _interstitialAd.reset();
    if (showing_) showing_->Destroy();
    showing_.reset();
}

}  // namespace game
