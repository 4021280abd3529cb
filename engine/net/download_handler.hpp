#pragma once
// Receives the body of a response. A WebRequest calls these hooks on the network loop thread (the
// main thread), in this order: OnBegin once when the body starts (also for an empty body), OnData
// for each piece in order, then either OnComplete once the whole body has arrived, or OnAbort when
// the transfer ended without a complete body (abort, connection failure, a failed OnData).
// Throwing from OnData or OnComplete ends the request with WebRequestResult::DataProcessingError
// and the exception's text as its error; a std::length_error from OnBegin or OnData says the body
// passes the handler's byte cap (WebRequest::BodyTooLarge). Subclass it for bodies that need their own treatment.

#include <cstdint>
#include <optional>
#include <span>

namespace engine {

class DownloadHandler {
public:
    DownloadHandler() = default;
    virtual ~DownloadHandler();
    DownloadHandler(const DownloadHandler&) = delete;
    DownloadHandler& operator=(const DownloadHandler&) = delete;

    // The bytes this handler keeps in memory (empty for handlers that keep none, such as a file).
    virtual std::span<const std::uint8_t> Data() const { return {}; }

    // The body starts. `responseCode` is the final HTTP status (0 for file:// addresses);
    // `contentLength` the length the server announced, when it did. It is a hint: the body may
    // still be shorter (a failure follows) and must never be trusted for large allocations.
    virtual void OnBegin(long responseCode, std::optional<std::uint64_t> contentLength);
    // One piece of the body.
    virtual void OnData(std::span<const std::uint8_t> chunk) = 0;
    // The whole body has arrived. Runs on a worker thread when CompletesOffLoop() says so.
    virtual void OnComplete();
    // Asked after OnBegin: true when OnComplete is heavy work (decoding) that must not hold up the
    // loop thread. The request reports done only after it has finished either way.
    virtual bool CompletesOffLoop() const { return false; }
    // The transfer ended without a complete body; partial results should be dropped.
    virtual void OnAbort() noexcept;
};

}  // namespace engine
