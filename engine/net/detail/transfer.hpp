#pragma once
// Internal to engine/net: the state of one request, shared by its WebRequest handle, the network
// loop that runs it and, while a picture decodes, a worker thread. The handle may go away while
// the transfer still runs; the handlers live here so that they outlive it.
//
// Fields before `done` is set are written on the loop thread only; the atomics and the anchor may
// be used from any thread.

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/io_context.hpp>

#include "engine/async/task.hpp"
#include "engine/net/download_handler.hpp"
#include "engine/net/upload_handler.hpp"
#include "engine/net/web_request.hpp"

namespace engine::detail {

class NetLoop;

// How threads other than the loop's reach it; cleared when the loop's context shuts down.
struct LoopAnchor {
    std::mutex mutex;
    asio::io_context* context = nullptr;
    NetLoop* loop = nullptr;
};

class Transfer {
public:
    Transfer(std::string url, std::string method) : url(std::move(url)), method(std::move(method)) {}

    // Set up on the main thread before sending.
    std::string url;
    std::string method;
    std::vector<std::pair<std::string, std::string>> headers;
    std::unique_ptr<UploadHandler> upload;
    std::unique_ptr<DownloadHandler> download;
    bool sent = false;
    // Whether a "file://" address may be read (the program named the file itself).
    bool localFileAllowed = false;
    // Names of headers sent only to the origin the request was made for (see WebRequest).
    std::vector<std::string> originHeaders;
    // The whole request's time, redirects included: < 0 takes NetTimeouts::totalSeconds.
    double timeLimitSeconds = -1;

    // Any thread.
    std::atomic<bool> done{false};
    std::atomic<bool> abortRequested{false};
    std::atomic<std::uint64_t> downloaded{0};
    std::shared_ptr<LoopAnchor> Anchor() {
        std::lock_guard lock(anchorMutex_);
        return anchor_;
    }
    void SetAnchor(std::shared_ptr<LoopAnchor> anchor) {
        std::lock_guard lock(anchorMutex_);
        anchor_ = std::move(anchor);
    }

    // The outcome, final once `done` is true.
    WebRequestResult result = WebRequestResult::InProgress;
    long responseCode = 0;
    std::string error;
    std::vector<std::pair<std::string, std::string>> responseHeaders;
    std::string statusLine;

    // Loop thread only, while the transfer runs.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    // When the whole request must be over, set when it first starts.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    int redirects = 0;
    // Body bytes of the redirect response under way, which are dropped.
    std::uint64_t redirectBodyBytes = 0;
    bool begun = false;
    bool decoding = false;
    std::string handlerError;
    // The handler refused the body for its byte cap (a std::length_error).
    bool bodyTooLarge = false;
    NetLoop* loop = nullptr;

    TaskCompletionSource<void> completion;

private:
    std::mutex anchorMutex_;
    std::shared_ptr<LoopAnchor> anchor_;
};

}  // namespace engine::detail
