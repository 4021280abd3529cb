/*
 * Builds one HTTP exchange and hands it to the network loop. The setters check and store
 * everything in a shared transfer object, which the loop and posted callbacks also hold, so it can
 * outlive the request. Sending marks the transfer as sent, gives it the loop's anchor and starts
 * it directly or through a post to the main context; from then on the setters throw. Aborting
 * takes the same two routes. The readers at the end report what the transfer has recorded, and the
 * time-outs are process-wide values kept apart from any request.
 */
#include "engine/net/web_request.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>

#include <asio/post.hpp>

#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/detail/net_loop.hpp"
#include "engine/net/detail/transfer.hpp"
#include "engine/net/www_form.hpp"

namespace engine {
namespace {
// ASCII case folding, independent of the locale: 'T' (84) becomes 84 - 65 + 97 = 116, 't'. The
// sizes are compared first because this form of std::equal takes no end for `b` and would read
// past a shorter one.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

bool IsTokenChar(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::strchr("!#$%&'*+-.^_`|~", c) != nullptr;
}

// Makes caller text fit for a one-line error message. A line feed (0x0A) comes out as the four
// characters \x0A: the high nibble 0 gives '0', the low nibble 10 gives 'A'. Bytes from 0x80 up
// pass unchanged, so UTF-8 text stays legible.
std::string Printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Where char is signed, a byte above 0x7F would be negative and pass for a control
        // character without this cast.
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            static constexpr char hex[] = "0123456789ABCDEF";
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

// The name is checked before the value, so the later messages can quote it without Printable.
void ValidateHeader(std::string_view name, std::string_view value) {
    if (name.empty()) throw NetError("Invalid request header: the name is empty");
    if (!std::all_of(name.begin(), name.end(), IsTokenChar)) {
        throw NetError("Invalid request header name \"" + Printable(name) +
                       "\": only letters, digits and !#$%&'*+-.^_`|~ are allowed");
    }
    // The reported position counts from 0: in "ab\r\n" the CR is found first, at position 2.
    for (std::size_t i = 0; i < value.size(); ++i) {
        auto byte = static_cast<unsigned char>(value[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) {
            // The value itself is never quoted: headers carry keys and tokens.
            throw NetError("Invalid value of request header \"" + std::string(name) +
                           "\": it holds a control character (CR, LF or other) at position " +
                           std::to_string(i));
        }
    }
    if (EqualsNoCase(name, "Content-Length") || EqualsNoCase(name, "Transfer-Encoding")) {
        throw NetError("Request header \"" + std::string(name) +
                       "\" cannot be set: the request frames its body itself");
    }
}

// Curl handles may be used here: on the thread running the loop, or on the main thread while the
// loop is not running elsewhere (the main thread is the loop's only runner).
bool OnLoopThread(asio::io_context& context) {
    return context.get_executor().running_in_this_thread() ||
           (MainThread::Context() == &context && MainThread::IsCurrent());
}

// Gives ResponseHeaders() something to refer to when the request has no transfer; a local vector
// would leave the reference dangling.
const std::vector<std::pair<std::string, std::string>>& NoHeaders() {
    static const std::vector<std::pair<std::string, std::string>> none;
    return none;
}

// Returns a copy of the value, so the result does not depend on the list afterwards. With `last`
// the scan runs to the end and each match replaces the one before.
std::optional<std::string> Find(const std::vector<std::pair<std::string, std::string>>& headers,
                                std::string_view name, bool last) {
    std::optional<std::string> found;
    for (const auto& [key, value] : headers) {
        if (EqualsNoCase(key, name)) {
            found = value;
            if (!last) break;
        }
    }
    return found;
}
}  // namespace

// The method is compared case-sensitively, so "get" throws, and this happens before any transfer
// exists. The address is stored unchecked.
WebRequest::WebRequest(std::string url, std::string method) {
    if (method != "GET" && method != "POST" && method != "PUT" && method != "DELETE") {
        throw NetError("Unsupported request method \"" + Printable(method) +
                       "\": GET, POST, PUT or DELETE expected");
    }
    transfer_ = std::make_shared<detail::Transfer>(std::move(url), std::move(method));
}

// A moved-from request has no transfer and so nothing to abort.
WebRequest::~WebRequest() {
    if (transfer_) Abort();
}

WebRequest::WebRequest(WebRequest&&) noexcept = default;

WebRequest& WebRequest::operator=(WebRequest&& other) noexcept {
    if (this != &other) {
        // The request being replaced is aborted first, since this object drops its hold on that
        // transfer in the next line. An abort that has to be posted keeps its own reference.
        if (transfer_) Abort();
        transfer_ = std::move(other.transfer_);
    }
    return *this;
}

std::unique_ptr<WebRequest> WebRequest::Get(std::string url) {
    auto request = std::make_unique<WebRequest>(std::move(url), "GET");
    request->SetDownloadHandler(std::make_unique<DownloadHandlerBuffer>());
    return request;
}

std::unique_ptr<WebRequest> WebRequest::Delete(std::string url) {
    auto request = std::make_unique<WebRequest>(std::move(url), "DELETE");
    request->SetDownloadHandler(std::make_unique<DownloadHandlerBuffer>());
    return request;
}

std::unique_ptr<WebRequest> WebRequest::Post(std::string url, const WWWForm& form) {
    auto request = std::make_unique<WebRequest>(std::move(url), "POST");
    // The form's headers are set even when its body is empty; in that case no upload handler is
    // attached.
    for (const auto& [name, value] : form.Headers()) request->SetRequestHeader(name, value);
    auto body = form.Data();
    if (!body.empty()) request->SetUploadHandler(std::make_unique<UploadHandler>(std::move(body)));
    request->SetDownloadHandler(std::make_unique<DownloadHandlerBuffer>());
    return request;
}

std::unique_ptr<WebRequest> WebRequest::Post(std::string url, std::string_view body,
                                             std::string contentType) {
    auto request = std::make_unique<WebRequest>(std::move(url), "POST");
    // The header takes a copy before the string is moved into the handler below; the other order
    // would send an empty type. A control character in `contentType` makes the factory throw here.
    request->SetRequestHeader("Content-Type", contentType);
    request->SetUploadHandler(std::make_unique<UploadHandler>(
        std::vector<std::uint8_t>(body.begin(), body.end()), std::move(contentType)));
    request->SetDownloadHandler(std::make_unique<DownloadHandlerBuffer>());
    return request;
}

std::unique_ptr<WebRequest> WebRequest::Put(std::string url, std::vector<std::uint8_t> body,
                                            std::string contentType) {
    auto request = std::make_unique<WebRequest>(std::move(url), "PUT");
    request->SetRequestHeader("Content-Type", contentType);
    request->SetUploadHandler(std::make_unique<UploadHandler>(std::move(body), std::move(contentType)));
    request->SetDownloadHandler(std::make_unique<DownloadHandlerBuffer>());
    return request;
}

const std::string& WebRequest::Url() const { return transfer_->url; }

const std::string& WebRequest::Method() const { return transfer_->method; }

void WebRequest::SetRequestHeader(std::string_view name, std::string_view value) {
    if (transfer_->sent) throw NetError("Request headers cannot change once the request is sent");
    ValidateHeader(name, value);
    // Replacing keeps the header's place in the list but takes the new spelling of the name:
    // setting "content-type" and then "Content-Type" leaves one entry, under the second name.
    // Names therefore stay unique without regard to case.
    for (auto& [key, existing] : transfer_->headers) {
        if (EqualsNoCase(key, name)) {
            key = std::string(name);
            existing = std::string(value);
            return;
        }
    }
    transfer_->headers.emplace_back(std::string(name), std::string(value));
}

std::optional<std::string> WebRequest::GetRequestHeader(std::string_view name) const {
    return Find(transfer_->headers, name, false);
}

const std::vector<std::pair<std::string, std::string>>& WebRequest::RequestHeaders() const {
    return transfer_->headers;
}

void WebRequest::SetUploadHandler(std::unique_ptr<UploadHandler> handler) {
    if (transfer_->sent) throw NetError("The upload handler cannot change once the request is sent");
    transfer_->upload = std::move(handler);
}

UploadHandler* WebRequest::GetUploadHandler() const { return transfer_->upload.get(); }

void WebRequest::SetDownloadHandler(std::unique_ptr<DownloadHandler> handler) {
    if (transfer_->sent) {
        throw NetError("The download handler cannot change once the request is sent");
    }
    transfer_->download = std::move(handler);
}

DownloadHandler* WebRequest::GetDownloadHandler() const { return transfer_->download.get(); }

void WebRequest::BindHeaderToOrigin(std::string_view name) {
    if (transfer_->sent) throw NetError("Request headers cannot change once the request is sent");
    // Just the name is recorded, so the header itself may be set before or after this call.
    transfer_->originHeaders.emplace_back(name);
}

void WebRequest::SetLocalFileAllowed(bool allowed) {
    if (transfer_->sent) throw NetError("The request cannot change once it is sent");
    transfer_->localFileAllowed = allowed;
}

void WebRequest::SetTimeLimit(double seconds) {
    if (transfer_->sent) throw NetError("The request cannot change once it is sent");
    // The argument order matters: a negative limit becomes 0, and so does NaN, because std::max
    // returns its first argument when the comparison is false.
    transfer_->timeLimitSeconds = std::max(0.0, seconds);
}

// Misuse is reported through a failed Task, not a throw, so callers meet it when they await.
Task<void> WebRequest::SendWebRequest() {
    auto transfer = transfer_;
    if (!transfer) return Task<void>::FromError(std::make_exception_ptr(NetError("Empty request")));
    if (transfer->sent) {
        return Task<void>::FromError(
            std::make_exception_ptr(NetError("The request has already been sent")));
    }
    asio::io_context* context = MainThread::Context();
    if (!context) {
        return Task<void>::FromError(std::make_exception_ptr(
            NetError("Cannot send a request: no main loop (MainThread::Initialize)")));
    }
    // Set after the context check: a request refused for want of a main loop is not marked as sent
    // and can still be configured and sent later.
    transfer->sent = true;
    auto& loop = detail::NetLoop::For(*context);
    auto anchor = loop.Anchor();
    // The anchor must be in place before the transfer starts or is posted, because Abort() uses it
    // to find the loop.
    transfer->SetAnchor(anchor);
    auto task = transfer->completion.GetTask();
    if (OnLoopThread(*context)) {
        loop.Start(transfer);
    } else {
        // The callback owns the transfer and the anchor, so destroying the request meanwhile
        // leaves both valid. The loop is looked up when the callback runs, as it may be gone by
        // then.
        asio::post(*context, [transfer, anchor] {
            if (anchor->loop) anchor->loop->Start(transfer);
        });
    }
    return task;
}

void WebRequest::Abort() {
    auto transfer = transfer_;
    if (!transfer || transfer->done) return;
    // The flag is raised before the anchor is read. An abort racing with a send thus either finds
    // the anchor and goes through the loop, or has left the flag for the start to see.
    transfer->abortRequested = true;
    auto anchor = transfer->Anchor();
    if (!anchor) return;  // not sent: sending sees the flag
    // The context and loop pointers are read under the anchor's mutex; a null context means there
    // is no loop left to ask.
    std::unique_lock lock(anchor->mutex);
    if (!anchor->context) return;
    // Even on the loop thread, an abort made from inside a callback is posted, since libcurl does
    // not allow a transfer to be removed from its multi handle there.
    if (OnLoopThread(*anchor->context) && !anchor->loop->InCallback()) {
        auto* loop = anchor->loop;
        // The loop pointer is copied first so that the mutex can be released before the loop does
        // its work.
        lock.unlock();
        loop->Abort(transfer);
        return;
    }
    // Curl handles belong to the loop thread: the abort runs there.
    asio::post(*anchor->context, [transfer, anchor] {
        if (anchor->loop) anchor->loop->Abort(transfer);
    });
}

bool WebRequest::IsDone() const { return transfer_ && transfer_->done; }

WebRequestResult WebRequest::Result() const {
    // The stored result is read once `done` is set; until then the answer is InProgress, whatever
    // the transfer holds.
    return transfer_->done ? transfer_->result : WebRequestResult::InProgress;
}

long WebRequest::ResponseCode() const { return transfer_->responseCode; }

const std::string& WebRequest::Error() const { return transfer_->error; }

std::optional<std::string> WebRequest::GetResponseHeader(std::string_view name) const {
    // Response headers may repeat, unlike request headers: with "X-A: 1" followed by "X-A: 2" this
    // returns "2".
    return Find(transfer_->responseHeaders, name, true);
}

const std::vector<std::pair<std::string, std::string>>& WebRequest::ResponseHeaders() const {
    return transfer_ ? transfer_->responseHeaders : NoHeaders();
}

bool WebRequest::BodyTooLarge() const { return transfer_ && transfer_->done && transfer_->bodyTooLarge; }

std::uint64_t WebRequest::DownloadedBytes() const { return transfer_ ? transfer_->downloaded.load() : 0; }

namespace {
// Atomics, so the limits may be read and set from different threads. They start with the defaults
// of NetTimeouts: 30, 120 and 0 seconds.
std::atomic<double> connectTimeout{NetTimeouts{}.connectSeconds};
std::atomic<double> idleTimeout{NetTimeouts{}.idleSeconds};
std::atomic<double> totalTimeout{NetTimeouts{}.totalSeconds};
}  // namespace

// Negative values become 0, which means no limit: an `idleSeconds` of -5 turns the idle limit off.
void WebRequest::SetTimeouts(NetTimeouts timeouts) {
    connectTimeout = std::max(0.0, timeouts.connectSeconds);
    idleTimeout = std::max(0.0, timeouts.idleSeconds);
    totalTimeout = std::max(0.0, timeouts.totalSeconds);
}

NetTimeouts WebRequest::Timeouts() { return {connectTimeout.load(), idleTimeout.load(), totalTimeout.load()}; }

}  // namespace engine
