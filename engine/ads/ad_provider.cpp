/*
 * Turns one ad request into either a decoded creative or an AdError, by two downloads in a row:
 * the JSON description, then the picture it names. FetchAsync checks each stage before it starts
 * the next, so an unusable description never costs a picture download. Send ties each download to
 * the cancellation token and throws on cancellation, while the failures checked for along the way
 * are returned through Failure. The coroutine reads serverUrl_ again after its awaits, so the
 * provider must stay alive until the task has ended.
 */
#include "engine/ads/ad_provider.hpp"

#include <atomic>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/async/main_thread.hpp"
#include "engine/core/application.hpp"
#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/download_handler_texture.hpp"
#include "engine/net/url_escape.hpp"
#include "engine/net/web_request.hpp"

namespace engine {
namespace {

// substr clamps to the text's length, so a text shorter than the prefix simply compares unequal.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The comparison is case-sensitive: only lower-case schemes pass.
bool IsWebAddress(std::string_view url) { return StartsWith(url, "http://") || StartsWith(url, "https://"); }

// Numbers start at "r-1" and are unique within one run of the process; the atomic counter keeps
// them distinct across threads.
std::string NextResponseId() {
    static std::atomic<unsigned> counter{0};
    return "r-" + std::to_string(++counter);
}

// Aborts `request` when the token fires; the abort is posted, as it must come from the main loop's
// side of the request's life.
struct AbortOnCancel {
    // A shared cell holding the request's address. The posted abort keeps its own reference to the
    // cell, so it can still look there after this guard is gone.
    std::shared_ptr<WebRequest*> target;
    CancellationRegistration registration;

    AbortOnCancel(WebRequest& request, const CancellationToken& token)
        : target(std::make_shared<WebRequest*>(&request)) {
        if (!token.CanBeCanceled()) return;
        registration = token.Register([t = target] {
            MainThread::Post([t] {
                if (*t) (*t)->Abort();
            });
        });
    }
    // Empties the cell when Send ends, so an abort that is still queued finds null and does not
    // touch a request that may have been freed.
    ~AbortOnCancel() { *target = nullptr; }
};

// Takes the request by reference, so the caller must keep it alive across the await; FetchAsync
// does so by holding it in its own coroutine frame. A token that has already fired stops the
// request before it is sent.
Task<void> Send(WebRequest& request, const CancellationToken& token) {
    if (token.IsCancellationRequested()) throw OperationCanceledError();
    AbortOnCancel guard(request, token);
    co_await request.SendWebRequest();
    // Without this second check an aborted download would be judged by its result and reported as
    // a failed load instead of a cancellation.
    if (token.IsCancellationRequested()) throw OperationCanceledError();
}

AdFetchResult Failure(AdError::Code code, std::string message) {
    return AdFetchResult{std::nullopt, AdError(code, std::move(message))};
}

}  // namespace

// Trailing slashes are dropped because FetchAsync appends "/creative" itself.
AdProvider::AdProvider(std::string serverUrl) : serverUrl_(std::move(serverUrl)) {
    while (!serverUrl_.empty() && serverUrl_.back() == '/') serverUrl_.pop_back();
}

// Cuts the address at the first slash, question mark or hash after the host, so a port is kept.
// With none of them the search gives npos and substr returns the whole address.
std::string AdProvider::OriginOf(const std::string& url) {
    if (!IsWebAddress(url)) return {};
    const auto hostStart = url.find("://") + 3;
    const auto pathStart = url.find_first_of("/?#", hostStart);
    return url.substr(0, pathStart);
}

// The parameters are taken by value so that the coroutine owns them while it is suspended;
// references could dangle once the caller returns.
Task<AdFetchResult> AdProvider::FetchAsync(std::string adUnitId, AdFormat format, AdSize size,
                                           AdRequest request, CancellationToken cancellationToken) {
    if (serverUrl_.empty()) co_return Failure(AdError::InvalidRequest, "No ad server address is set.");
    if (!IsWebAddress(serverUrl_)) {
        co_return Failure(AdError::InvalidRequest, "The ad server address is not http or https: " + serverUrl_);
    }
    if (adUnitId.empty()) co_return Failure(AdError::InvalidRequest, "The ad unit identifier is empty.");

    // The unit and the keywords are free text and are escaped, or an ampersand inside one would
    // start a new parameter.
    std::string url = serverUrl_ + "/creative?unit=" + EscapeUrl(adUnitId) +
                      "&format=" + (format == AdFormat::Banner ? "banner" : "interstitial") +
                      "&width=" + std::to_string(size.width) + "&height=" + std::to_string(size.height);
    for (const auto& keyword : request.keywords) url += "&keyword=" + EscapeUrl(keyword);

    // Both downloads are capped while they arrive: a misbehaving ad server must not make the
    // app hold a body of any size before it is judged.
    auto reply = WebRequest::Get(url);
    reply->SetDownloadHandler(std::make_unique<DownloadHandlerBuffer>(kMaxReplyBytes));
    co_await Send(*reply, cancellationToken);
    // Tested before the general result: a 404 would otherwise count as a network error, and the
    // empty body of a 204 would fail as bad JSON.
    if (reply->ResponseCode() == 204 || reply->ResponseCode() == 404) {
        co_return Failure(AdError::NoFill, "The ad server has no ad for unit " + adUnitId + ".");
    }
    if (reply->Result() == WebRequestResult::ConnectionError) {
        co_return Failure(AdError::NetworkError, "Could not reach the ad server: " + reply->Error());
    }
    // This is how a reply that passes the kMaxReplyBytes cap shows up.
    if (reply->Result() == WebRequestResult::DataProcessingError) {
        co_return Failure(AdError::InternalError, "The ad server's reply is larger than 64 KiB.");
    }
    if (reply->Result() != WebRequestResult::Success) {
        co_return Failure(AdError::NetworkError, "The ad server answered " + reply->Error());
    }
    const auto body = reply->GetDownloadHandler()->Data();

    AdCreative creative;
    std::string imageUrl;
    // Malformed text, a missing key and a value of the wrong type all throw here, and the one
    // catch turns each into an AdError.
    try {
        const auto json = nlohmann::json::parse(body.begin(), body.end());
        creative.id = json.at("id").get<std::string>();
        imageUrl = json.at("image_url").get<std::string>();
        creative.clickUrl = json.at("click_url").get<std::string>();
    } catch (const std::exception& error) {
        co_return Failure(AdError::InternalError, std::string("The ad server sent an unreadable creative: ") + error.what());
    }
    if (!IsWebAddress(creative.clickUrl) || !Application::IsOpenableUrl(creative.clickUrl)) {
        co_return Failure(AdError::InternalError,
                          "The creative's click-through address is not an http or https address.");
    }
    // Resolved against the origin, not the full server address: with a server at host/ads,
    // "/x.png" is fetched from host/x.png.
    if (StartsWith(imageUrl, "/")) {
        imageUrl = OriginOf(serverUrl_) + imageUrl;
    } else if (!IsWebAddress(imageUrl)) {
        co_return Failure(AdError::InternalError, "The creative's picture address is not an http or https address.");
    }

    auto picture = WebRequest::Get(imageUrl);
    auto pictureHandler = std::make_unique<DownloadHandlerTexture>(true, 4);
    // The limits go in before the handler is moved into the request, since the move leaves
    // pictureHandler null.
    pictureHandler->SetLimits(kMaxImageBytes, kMaxImageSide);
    picture->SetDownloadHandler(std::move(pictureHandler));
    co_await Send(*picture, cancellationToken);
    if (picture->Result() == WebRequestResult::ConnectionError) {
        co_return Failure(AdError::NetworkError, "Could not fetch the creative's picture: " + picture->Error());
    }
    if (picture->Result() != WebRequestResult::Success) {
        co_return Failure(AdError::InternalError, "The creative's picture could not be read: " + picture->Error());
    }
    // The cast holds because this request was given a DownloadHandlerTexture above. The reference
    // is not const, so the pixels can be moved out below instead of copied.
    auto& decoded = static_cast<DownloadHandlerTexture*>(picture->GetDownloadHandler())->Image();
    // Zero and negative sides are refused here too, before a texture is made from them.
    if (decoded.width > kMaxImageSide || decoded.height > kMaxImageSide || decoded.width <= 0 ||
        decoded.height <= 0) {
        co_return Failure(AdError::InternalError, "The creative's picture is larger than 4096 pixels a side.");
    }
    creative.image = Texture2D::FromPixels(decoded.width, decoded.height, TextureFormat::RGBA32,
                                           std::move(decoded.pixels));
    creative.image->SetName("Ad " + creative.id);
    creative.response = ResponseInfo(NextResponseId(), creative.id, serverUrl_);
    co_return AdFetchResult{std::move(creative), std::nullopt};
}

}  // namespace engine
