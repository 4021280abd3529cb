#pragma once
// A full-screen advertisement: loaded with Load(), which calls its callback exactly once, on the
// main thread, with the ad or with the error that kept it from loading; shown with Show() over
// everything else with a close button (the backdrop swallows touches meant for the app
// underneath); freed with Destroy() (also the destructor). Each ad shows once. A click on the
// picture opens the creative's http(s) address in the system browser.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/ads/ad_error.hpp"
#include "engine/ads/ad_request.hpp"
#include "engine/ads/response_info.hpp"
#include "engine/async/event.hpp"
#include "engine/core/game_object.hpp"
#include "engine/render/texture_2d.hpp"

namespace engine {

class InterstitialAd {
public:
    using LoadCallback = std::function<void(std::shared_ptr<InterstitialAd> ad, std::optional<AdError> error)>;

    // Fetches a creative for `adUnitId` from MobileAds::AdServerUrl(). Exactly one of `ad` and
    // `error` is set in the callback.
    static void Load(std::string adUnitId, const AdRequest& request, LoadCallback callback);

    ~InterstitialAd();
    InterstitialAd(const InterstitialAd&) = delete;
    InterstitialAd& operator=(const InterstitialAd&) = delete;

    // True while the ad is loaded and has not been shown or destroyed.
    bool CanShowAd() const;
    // Puts the ad on screen; does nothing (with a warning) when it cannot be shown.
    void Show();
    bool IsShowing() const;
    // What the close button does: the ad leaves the screen (it is not destroyed).
    void Close();
    void Destroy();
    bool IsDestroyed() const { return destroyed_; }

    const std::string& AdUnitId() const { return adUnitId_; }
    ResponseInfo GetResponseInfo() const { return response_; }
    const std::string& ClickUrl() const { return clickUrl_; }
    const Ref<Texture2D>& Picture() const { return image_; }
    // The canvas while shown (none before and after).
    Ref<GameObject> Root() const { return root_; }
    // Opens the click-through address (what a click on the picture does).
    void Click();

    Event<>& OnAdFullScreenContentOpened() { return opened_; }
    Event<>& OnAdFullScreenContentClosed() { return closed_; }
    Event<>& OnAdClicked() { return clicked_; }

    // Made by Load().
    InterstitialAd(std::string adUnitId, Ref<Texture2D> image, std::string clickUrl, ResponseInfo response);

private:
    std::string adUnitId_;
    Ref<Texture2D> image_;
    std::string clickUrl_;
    ResponseInfo response_;
    Ref<GameObject> root_;
    bool shown_ = false;
    bool destroyed_ = false;
    Event<> opened_;
    Event<> closed_;
    Event<> clicked_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace engine
