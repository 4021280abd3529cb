#pragma once
// A banner: a strip of `size` fixed to the top, bottom or centre of the screen, filled by
// LoadAd with a creative from the ad server (MobileAds::AdServerUrl()). It is shown as soon as a
// creative arrives unless Hide() was called; until then the strip stays empty and invisible. A
// click on it opens the creative's http(s) address in the system browser. A new LoadAd replaces
// the one under way; Destroy (also the destructor) ends a load under way and frees the canvas
// and the picture.

#include <memory>
#include <string>

#include "engine/ads/ad_error.hpp"
#include "engine/ads/ad_request.hpp"
#include "engine/ads/ad_size.hpp"
#include "engine/ads/response_info.hpp"
#include "engine/async/event.hpp"
#include "engine/core/game_object.hpp"

namespace engine {

class BannerView {
public:
    BannerView(std::string adUnitId, AdSize size, AdPosition position);
    ~BannerView();
    BannerView(const BannerView&) = delete;
    BannerView& operator=(const BannerView&) = delete;

    void LoadAd(const AdRequest& request);
    void Show();
    void Hide();
    void Destroy();

    const std::string& AdUnitId() const;
    AdSize Size() const;
    AdPosition Position() const;
    bool IsLoaded() const;      // a creative is held
    bool IsLoading() const;
    bool IsVisible() const;     // on screen: loaded, not hidden, not destroyed
    bool IsDestroyed() const;
    // Empty until a creative arrived.
    ResponseInfo GetResponseInfo() const;
    std::string ClickUrl() const;
    // The canvas object (none once destroyed); a scene load that destroys it is survived: the
    // next creative or Show() builds it again.
    Ref<GameObject> Root() const;

    // Opens the click-through address (what a click on the banner does).
    void Click();

    Event<>& OnBannerAdLoaded();
    Event<const AdError&>& OnBannerAdLoadFailed();
    Event<>& OnAdClicked();

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace engine
