/*
 * Loads a full-screen ad, shows it once and frees it. Load wraps the fetched creative in a shared
 * InterstitialAd and passes it to the callback; Show then builds the canvas and connects its
 * buttons to Close and Click. The canvas reference root_ marks the ad as being on screen, while
 * shown_ is never cleared, so closing an ad does not make it showable again. The picture is kept
 * until Destroy.
 */
#include "engine/ads/interstitial_ad.hpp"

#include "engine/ads/ad_canvas.hpp"
#include "engine/ads/ad_provider.hpp"
#include "engine/ads/mobile_ads.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"

namespace engine {

void InterstitialAd::Load(std::string adUnitId, const AdRequest& request, LoadCallback callback) {
    auto provider = std::make_shared<AdProvider>(MobileAds::AdServerUrl());
    // No token is passed, so a load cannot be cancelled from here. The zero size reaches the
    // server as width=0 and height=0.
    auto task = provider->FetchAsync(adUnitId, AdFormat::Interstitial, AdSize{0, 0}, request);
    // Capturing the provider keeps it alive until the fetch ends.
    task.OnCompleted([task, provider, adUnitId, callback = std::move(callback)] {
        if (!callback) return;
        if (task.IsFaulted() || task.IsCanceled()) {
            callback(nullptr, AdError(AdError::InternalError, "The ad load failed."));
            return;
        }
        AdFetchResult result = task.Result();
        if (!result.creative) {
            callback(nullptr, std::move(result.error));
            return;
        }
        auto& creative = *result.creative;
        callback(std::make_shared<InterstitialAd>(adUnitId, std::move(creative.image), std::move(creative.clickUrl),
                                                  std::move(creative.response)),
                 std::nullopt);
    });
}

InterstitialAd::InterstitialAd(std::string adUnitId, Ref<Texture2D> image, std::string clickUrl, ResponseInfo response)
    : adUnitId_(std::move(adUnitId)), image_(std::move(image)), clickUrl_(std::move(clickUrl)),
      response_(std::move(response)) {}

InterstitialAd::~InterstitialAd() { Destroy(); }

bool InterstitialAd::CanShowAd() const { return !destroyed_ && !shown_ && image_; }

void InterstitialAd::Show() {
    if (!CanShowAd()) {
        Log::Warning("The interstitial ad cannot be shown: it was shown already or destroyed.");
        return;
    }
    shown_ = true;
    auto widgets = detail::BuildInterstitialCanvas(image_);
    root_ = widgets.root;
    // The handlers capture a bare this, so they first lock this weak pointer. Destroy drops the
    // only strong reference, after which a late press does nothing.
    std::weak_ptr<bool> alive = alive_;
    widgets.closeButton->OnClick().Subscribe([this, alive] {
        if (alive.lock()) Close();
    });
    widgets.pictureButton->OnClick().Subscribe([this, alive] {
        if (alive.lock()) Click();
    });
    opened_.Raise();
}

bool InterstitialAd::IsShowing() const { return static_cast<bool>(root_); }

// Without a canvas this returns early, so a second call does not raise the closed event again.
// root_ is cleared before the event, so handlers see IsShowing as false.
void InterstitialAd::Close() {
    if (!root_) return;
    Object::Destroy(root_);
    root_ = nullptr;
    closed_.Raise();
}

void InterstitialAd::Click() {
    if (destroyed_) return;
    clicked_.Raise();
    Application::OpenURL(clickUrl_);
}

// Takes a showing ad off the screen without raising the closed event. The canvas is destroyed
// before the texture it displays.
void InterstitialAd::Destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    alive_.reset();
    if (root_) Object::Destroy(root_);
    root_ = nullptr;
    if (image_) Object::Destroy(image_);
    image_ = nullptr;
}

}  // namespace engine
