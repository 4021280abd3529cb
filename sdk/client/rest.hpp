#pragma once
// The stateless HTTP layer of the service client: one operation per verb the Skybox service needs
// (GET, POST with a form, POST with JSON, DELETE), the common send step, and the downloads with
// their flat cache folder. Transport failures never raise: every outcome is a RestResponse whose
// Successful() says what happened (callers use Validate). Operations start and continue on the
// main thread. Cancelling the token while a request runs aborts it (a token callback posts the
// abort; nothing spins); a token cancelled before the send does not stop it.
//
// Download cache: a folder "vellacor_download_cache" in the application's temporary cache folder;
// an entry is one file named after the download's file name when that has an extension, else after
// GenerateGuid of it. An entry's presence is the whole record: nothing is indexed, expired or
// overwritten. Entries are written atomically (a temporary file in the same folder renamed into
// place), so a crash or an abort never leaves a partial entry behind.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/task.hpp"
#include "engine/core/object.hpp"
#include "engine/net/www_form.hpp"
#include "sdk/client/rest_response.hpp"
#include "sdk/client/string_map.hpp"

namespace engine {
class WebRequest;
class Texture2D;
}  // namespace engine

namespace vellacor {

class Rest {
public:
    static constexpr std::string_view DownloadCacheFolderName = "vellacor_download_cache";
    // The body of the response made when sending raised an error (code -1).
    static constexpr std::string_view SendFailedBody = "Rest.SendAsync::SendWebRequest Failed!";

    // Repeated after a transient failure as the process's RetryPolicy says (off by default).
    static engine::Task<RestResponse> GetAsync(std::string url,
                                               std::optional<StringMap> headers = std::nullopt,
                                               engine::CancellationToken cancellationToken = {});
    // Runs `attempt` (one GET exchange of `url`) and, while the RetryPolicy allows, runs it again
    // after a transient failure. The downloads use it with requests of their own handlers.
    static engine::Task<RestResponse> RetryingGetAsync(std::string url,
                                                       std::function<engine::Task<RestResponse>()> attempt,
                                                       engine::CancellationToken cancellationToken);
    // An absent form sends neither body nor "Content-Type"; a form without fields sends no body
    // but its content type. Caller headers are set after the form's, so they replace them.
    static engine::Task<RestResponse> PostAsync(std::string url,
                                                std::optional<engine::WWWForm> formData,
                                                std::optional<StringMap> headers = std::nullopt,
                                                engine::CancellationToken cancellationToken = {});
    // Body = the UTF-8 bytes of `jsonPayload`, "Content-Type" = "application/json".
    static engine::Task<RestResponse> PostAsync(std::string url, std::string jsonPayload,
                                                std::optional<StringMap> headers = std::nullopt,
                                                engine::CancellationToken cancellationToken = {});
    static engine::Task<RestResponse> DeleteAsync(std::string url,
                                                  std::optional<StringMap> headers = std::nullopt,
                                                  engine::CancellationToken cancellationToken = {});
    // Sets `headers` on the request in order, strips double quotes from a POST/PUT
    // "Content-Type", records the readable request body, sends, and turns the outcome into a
    // RestResponse (code -1 and SendFailedBody when sending raised). `request` is borrowed and must
    // live until the task completes. Errors before sending (a malformed header) are raised.
    static engine::Task<RestResponse> SendAsync(engine::WebRequest& request,
                                                std::optional<StringMap> headers = std::nullopt,
                                                engine::CancellationToken cancellationToken = {});

    // The readable copy of a request body kept for the dump: for a multipart form a compact JSON
    // object {"contentType": ..., "formParts": {name: value or file name}}, else the body as
    // UTF-8 text; empty unless `method` is POST or PUT and the body has bytes.
    static std::string ReadableRequestBody(std::string_view method, std::string_view contentType,
                                           std::string_view body);

    // The cache folder path (created when missing).
    static std::string DownloadCacheDirectory();
    // The last path segment of the unescaped address without its query; true when it has an
    // extension. "", "." and ".." count as having none, so a cache name is never a folder.
    static bool TryGetFileNameFromUrl(std::string_view url, std::string& fileName);
    // Looks a cache entry up (creating the cache folder). A "file://" uri is given back as it is,
    // true when that file exists. Otherwise `filePath` is the entry's "file://" address when
    // present (true), or its plain path to write to (false).
    static bool TryGetDownloadCacheItem(std::string_view uri, std::string& filePath);
    // Writes `data` to `cachePath` atomically unless a file is already there. Never fails: a
    // failure (cancellation included) is logged as "Failed to write asset to disk! <reason>".
    static engine::Task<void> WriteCacheItemAsync(std::vector<std::uint8_t> data,
                                                  std::string cachePath,
                                                  engine::CancellationToken cancellationToken = {});
    // Downloads (or loads from the cache) an image and decodes it into a readable texture named
    // after its cache name without extension; the caller owns it. A blank `fileName` is taken
    // from the address. Throws RestException for an unsuccessful response and
    // "Failed to load texture from \"<url>\"!" when the bytes do not decode.
    static engine::Task<engine::Ref<engine::Texture2D>> DownloadTextureAsync(
        std::string url, std::string fileName = {}, bool debug = false,
        engine::CancellationToken cancellationToken = {});
    // Downloads a file (or finds it) and returns its path: an existing `destination` at once; with
    // no destination a cache hit's "file://" address, else the plain path written. Throws
    // RestException for an unsuccessful response (no partial file is left).
    static engine::Task<std::string> DownloadFileAsync(std::string url, std::string fileName = {},
                                                       std::string destination = {},
                                                       bool debug = false,
                                                       engine::CancellationToken cancellationToken = {});
};

}  // namespace vellacor
