#pragma once
// The one component that shows advertisements: a banner at the bottom of the screen for as long
// as it lives, and a full-screen interstitial at random intervals of 240 to 300 seconds of game
// time. When it starts it initialises the ad layer (without waiting), requests the banner, loads
// an interstitial and starts its schedule; each turn of the schedule shows the loaded
// interstitial (or logs that none is loaded) and loads the next one at once, so a failed load is
// retried at the next turn. Destroying it ends the schedule and frees both ads.
//
// An interstitial that is on screen when the next load begins stays up until its close button is
// pressed and is freed then: `_interstitialAd` lets go of it at once, as it does of one never
// shown.

#include <memory>
#include <random>
#include <string>

#include "engine/ads/ad_request.hpp"
#include "engine/ads/banner_view.hpp"
#include "engine/ads/interstitial_ad.hpp"
#include "engine/core/component.hpp"
#include "engine/core/routine.hpp"
#include "game/shell/shell_settings.hpp"

namespace game {

class AdManager : public engine::Component {
public:
    static constexpr float kShortestWait = 240.0f;
    static constexpr float kLongestWait = 300.0f;

    std::unique_ptr<engine::BannerView> bannerView;
    std::shared_ptr<engine::InterstitialAd> _interstitialAd;
    std::string adUnitId = ShellSettings::kBannerAdUnitId;
    std::string _adUnitId = ShellSettings::kInterstitialAdUnitId;

    void RequestBanner();
    static engine::AdRequest CreateAdRequest() { return {}; }
    void ShowBanner();
    void HideBanner();
    void LoadInterstitialAd();
    engine::Routine ShowInterstitialEveryFiveMinutes();
    // One turn of the schedule: show the loaded interstitial (or warn that none is), then load
    // the next. The schedule calls it; scripts call it to see an interstitial now.
    void TakeTurn();

    // The interstitial on screen, if any (it is no longer `_interstitialAd`).
    const std::shared_ptr<engine::InterstitialAd>& ShowingInterstitial() const { return showing_; }
    // Makes the waits repeatable (tests).
    void SetRandomSeed(unsigned seed) { random_.seed(seed); }

protected:
    void Start() override;
    void OnDestroy() override;

private:
    void KeepUnderThis(const engine::Ref<engine::GameObject>& root);

    std::shared_ptr<engine::InterstitialAd> showing_;
    std::shared_ptr<unsigned> loadGeneration_ = std::make_shared<unsigned>(0);
    std::mt19937 random_{std::random_device{}()};
};

}  // namespace game
