#pragma once
// The service's own advertisements, for the app's ad layer when it runs against this service: a
// few house ads (a banner and a full-screen picture each) painted by the panorama painter with a
// headline drawn over them, served without a key under the service's own address:
//
//   GET /ads/v1/creative?unit=UNIT&format=banner|interstitial   {"id", "image_url", "click_url"}
//   GET /ads/v1/images/ID-banner.png, /ads/v1/images/ID-interstitial.png
//
// Each creative request gets the next ad in turn. Pictures are painted on first use and kept.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace service {

class HouseAds {
public:
    struct Ad {
        std::string id;
        std::string prompt;     // what the painter paints behind the text
        std::string headline;
        std::string subline;
        std::string clickUrl;
    };
    static constexpr int kBannerWidth = 640, kBannerHeight = 100;
    static constexpr int kInterstitialWidth = 1200, kInterstitialHeight = 800;

    HouseAds();
    const std::vector<Ad>& Ads() const { return ads_; }
    void Register(httplib::Server& server);

    // The PNG of one picture ("banner" or "interstitial"); empty for an unknown ad or format.
    std::vector<std::uint8_t> Picture(const std::string& id, const std::string& format);

private:
    std::vector<Ad> ads_;
    std::atomic<unsigned> next_{0};
    std::mutex mutex_;
    std::map<std::string, std::vector<std::uint8_t>> pictures_;
};

// RGB pixels of one house-ad picture, top row first (exposed for the tests).
std::vector<std::uint8_t> PaintHouseAd(const HouseAds::Ad& ad, int width, int height);

}  // namespace service
