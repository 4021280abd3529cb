#pragma once
// engine/ads: advertising the way a mobile advertising SDK offers it, without a vendor. Banner
// views (banner_view.hpp) and interstitial ads (interstitial_ad.hpp) fetch their creatives from
// an ad server over HTTP (ad_provider.hpp) and show them as UI canvases above everything else.
// Nothing downloaded is ever run: a creative is a picture and an http(s) address.
//
// MobileAds holds what every ad shares: the ad server address and the scale of the ad canvases.
// Set them before loading ads; the ads of a load already under way keep the address they began
// with.

#include <functional>
#include <string>

namespace engine {

class MobileAds {
public:
    struct InitializationStatus {
        std::string adServerUrl;
    };
    using InitializationCallback = std::function<void(const InitializationStatus&)>;

    // Marks the SDK initialised; `onComplete` runs on the next turn of the main loop (at once
    // when there is no main loop). Nothing needs to wait for it: loads work before it has run.
    static void Initialize(InitializationCallback onComplete = {});
    static bool IsInitialized();

    // The ad server, "http://127.0.0.1:8080/ads/v1" for instance ("" until set: loads then
    // fail with an invalid-request error).
    static void SetAdServerUrl(std::string url);
    static std::string AdServerUrl();

    // Canvas units to screen pixels for the ad canvases (1 by default).
    static void SetScaleFactor(float factor);
    static float ScaleFactor();

    // Sort orders of the ad canvases: above every screen of the app.
    static constexpr int kBannerSortOrder = 900;
    static constexpr int kInterstitialSortOrder = 1000;

    // Back to the start: not initialised, no server, scale 1 (tests).
    static void Reset();
};

}  // namespace engine
