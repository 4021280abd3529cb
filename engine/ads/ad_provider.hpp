#pragma once
// Fetches creatives from an ad server over HTTP (engine/net). The server is any address that
// answers, for
//
//   GET <server>/creative?unit=<ad unit>&format=banner|interstitial&width=<w>&height=<h>
//
// a JSON object {"id": "...", "image_url": "...", "click_url": "https://..."} (204 or 404 when
// it has nothing for the unit). "image_url" is an http(s) address or a path on the server's own
// origin ("/ads/v1/images/x.png"); the picture must be a PNG or JPEG. The click-through address
// must be http or https: a creative with any other is refused, so nothing but a web page can
// ever be opened from an ad. Every failure comes back as an AdError, never as an exception;
// only a cancellation ends the task with OperationCanceledError.

#include <optional>
#include <string>

#include "engine/ads/ad_creative.hpp"
#include "engine/ads/ad_error.hpp"
#include "engine/ads/ad_request.hpp"
#include "engine/ads/ad_size.hpp"
#include "engine/async/cancellation_token.hpp"
#include "engine/async/task.hpp"

namespace engine {

enum class AdFormat { Banner, Interstitial };

// Either a creative or the reason there is none.
struct AdFetchResult {
    std::optional<AdCreative> creative;
    std::optional<AdError> error;
};

class AdProvider {
public:
    // Largest picture side and JSON reply the provider takes.
    static constexpr int kMaxImageSide = 4096;
    static constexpr std::size_t kMaxReplyBytes = 64 * 1024;
    // A creative's picture file; the download stops once it passes this.
    static constexpr std::size_t kMaxImageBytes = 16 * 1024 * 1024;

    explicit AdProvider(std::string serverUrl);

    const std::string& ServerUrl() const { return serverUrl_; }
    Task<AdFetchResult> FetchAsync(std::string adUnitId, AdFormat format, AdSize size, AdRequest request,
                                   CancellationToken cancellationToken = {});

    // "scheme://host[:port]" of an http(s) address, or "" for anything else.
    static std::string OriginOf(const std::string& url);

private:
    std::string serverUrl_;
};

}  // namespace engine
