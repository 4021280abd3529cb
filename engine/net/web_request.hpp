#pragma once
// engine/net: the platform's HTTP client. A WebRequest is one HTTP exchange (GET, POST, PUT,
// DELETE) or one read of a local file through a "file://" address: request headers set one by
// one, an optional upload body, a download handler that receives the body (a buffer, a file, a
// decoded image), send and await, abort from any thread, and the outcome.
//
// Transfers run on libcurl's multi interface, driven by the main Asio loop
// (MainThread::Context()) through curl's socket API, so nothing polls and nothing blocks the loop.
// One network loop exists per main context; it keeps connections alive for reuse, follows
// redirects itself (to http and https only, never from https down to http, dropping the headers
// bound to the first origin when it changes), verifies TLS certificates, and fetches http and
// https addresses; a "file://" address only for a request that allows local files. A request
// that cannot connect in time, goes without a byte for too long or passes its whole time ends as
// a ConnectionError (NetTimeouts); otherwise it runs until it finishes or is aborted.
//
// Threads: create, configure, send and read a request on the main thread. Abort() and IsDone() may
// be called from any thread. Completion (the Task of SendWebRequest) arrives on the main thread.
// The request may be destroyed at any time; destroying one in flight aborts its transfer.
//
// Not here: cookies, proxies set in code, HTTP/2 push, response decompression.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/async/task.hpp"
#include "engine/net/download_handler.hpp"
#include "engine/net/net_error.hpp"
#include "engine/net/upload_handler.hpp"

namespace engine {

class WWWForm;

// How a request ended. ProtocolError is an HTTP status of 400 or more (the body is kept);
// ConnectionError covers every failure without a usable HTTP exchange (refused, closed mid-body,
// TLS, a missing local file, an abort); DataProcessingError is a download handler that could not
// take the body (a picture that does not decode, a file that cannot be written).
enum class WebRequestResult { InProgress, Success, ConnectionError, ProtocolError, DataProcessingError };

namespace detail {
class Transfer;
}

// Time-outs of the requests sent after they are set, process-wide: `connectSeconds` to have the
// connection standing, `idleSeconds` without a byte received or sent, `totalSeconds` for the whole
// request, redirects included (a body trickled a byte at a time is never idle). 0 sets none of
// ours (curl still gives up connecting after 300 s).
struct NetTimeouts {
    double connectSeconds = 30;
    double idleSeconds = 120;
    double totalSeconds = 0;
};

class WebRequest {
public:
    static void SetTimeouts(NetTimeouts timeouts);
    static NetTimeouts Timeouts();

    // `method` is "GET", "POST", "PUT" or "DELETE" (exactly so); anything else throws NetError.
    // A "file://" address is "file://" followed by a plain absolute path, as the download cache
    // builds it: spaces, "%", "?" and "#" in it are part of the file name, not URL syntax; it is
    // read only when SetLocalFileAllowed(true) was called.
    // The address is checked by the transfer: a malformed or unsupported one ends the request as
    // a ConnectionError with curl's text.
    WebRequest(std::string url, std::string method);
    // Destroying a request in flight aborts its transfer (its Task completes as aborted).
    ~WebRequest();
    WebRequest(WebRequest&&) noexcept;
    WebRequest& operator=(WebRequest&&) noexcept;
    WebRequest(const WebRequest&) = delete;
    WebRequest& operator=(const WebRequest&) = delete;

    // The factories attach a DownloadHandlerBuffer, so the body is always readable afterwards.
    static std::unique_ptr<WebRequest> Get(std::string url);
    static std::unique_ptr<WebRequest> Delete(std::string url);
    // The form's body and "Content-Type" (quoted boundary for multipart). A form without fields
    // sends no body but still its content type.
    static std::unique_ptr<WebRequest> Post(std::string url, const WWWForm& form);
    // `body` as it is, with "Content-Type" = `contentType` (e.g. JSON text and "application/json").
    static std::unique_ptr<WebRequest> Post(std::string url, std::string_view body,
                                            std::string contentType);
    static std::unique_ptr<WebRequest> Put(std::string url, std::vector<std::uint8_t> body,
                                           std::string contentType);

    const std::string& Url() const;
    const std::string& Method() const;

    // Sets a request header; an existing header of the same name (compared without regard to
    // case) is replaced in place. Throws NetError before anything is sent for an empty name, a
    // name with characters outside the HTTP token set, a value holding CR, LF or another control
    // character (tab is allowed), for "Content-Length" and "Transfer-Encoding" (the transfer
    // frames the body itself), and once the request has been sent. An empty value is sent as an
    // empty header.
    void SetRequestHeader(std::string_view name, std::string_view value);
    // Sends the header `name` only to the origin (scheme, host and port) of the address the
    // request was made for: a redirect to another origin goes without it. For secrets such as an
    // API key; "Authorization" and "Cookie" are always treated so. Throws NetError once sent.
    void BindHeaderToOrigin(std::string_view name);
    // Lets a "file://" address be read: for files the program names itself, never for an address
    // that came from a peer. Off by default (such a request ends as a ConnectionError and reads
    // nothing). Throws NetError once sent.
    void SetLocalFileAllowed(bool allowed);
    // The whole request's time in seconds, redirects included, in place of
    // NetTimeouts::totalSeconds (0: none). Throws NetError once sent.
    void SetTimeLimit(double seconds);

    // The value set for `name` (case-insensitive), if any.
    std::optional<std::string> GetRequestHeader(std::string_view name) const;
    // Every request header in the order first set.
    const std::vector<std::pair<std::string, std::string>>& RequestHeaders() const;

    // The body to send; its content type applies when no "Content-Type" header is set. Throws
    // NetError once sent.
    void SetUploadHandler(std::unique_ptr<UploadHandler> handler);
    UploadHandler* GetUploadHandler() const;
    // Where the response body goes; without one the body is discarded. Throws NetError once sent.
    void SetDownloadHandler(std::unique_ptr<DownloadHandler> handler);
    DownloadHandler* GetDownloadHandler() const;

    // Starts the transfer on the main loop. The Task completes on the main thread once the request
    // is done, whatever the outcome (read Result()); it fails only for misuse: sending twice
    // (NetError) or sending with no main context recorded (NetError). A request aborted before it
    // was sent completes at once as aborted, without any traffic.
    Task<void> SendWebRequest();
    // Ends the transfer as ConnectionError "Request aborted" (a file handler removes its partial
    // file). Safe from any thread, any number of times; does nothing once the request is done.
    void Abort();
    // True once the outcome is final. Safe from any thread.
    bool IsDone() const;

    // The outcome (InProgress until done).
    WebRequestResult Result() const;
    // The final HTTP status (after redirects); 0 when no response arrived and for file:// reads.
    long ResponseCode() const;
    // Empty on success; otherwise the reason: curl's text for a connection failure, the status
    // line (e.g. "HTTP/1.1 404 Not Found") for a protocol error, the handler's text for a
    // data-processing error, "Request aborted" for an abort.
    const std::string& Error() const;
    // The value of a header of the final response (case-insensitive; the last one of that name).
    std::optional<std::string> GetResponseHeader(std::string_view name) const;
    // The final response's headers in order of arrival (headers of redirect responses are not
    // kept).
    const std::vector<std::pair<std::string, std::string>>& ResponseHeaders() const;
    // True when the download handler refused the body for its byte cap, or a redirect's body
    // (dropped, never handed to the handler) passed 1 MiB: the request ended as a
    // DataProcessingError naming the cap.
    bool BodyTooLarge() const;
    // Body bytes received so far (any thread).
    std::uint64_t DownloadedBytes() const;

private:
    std::shared_ptr<detail::Transfer> transfer_;
};

}  // namespace engine
