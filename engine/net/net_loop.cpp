#include "engine/net/detail/net_loop.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <string_view>

#include <asio/posix/stream_descriptor.hpp>
#include <asio/post.hpp>

#include "engine/async/worker_pool.hpp"
#include "engine/net/web_request.hpp"

namespace engine::detail {
namespace {
constexpr std::size_t kIdleEasyHandles = 16;

void GlobalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                             text.back() == '\n')) {
        text.remove_suffix(1);
    }
    return text;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = text[i];
        if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
        if (a != prefix[i]) return false;
    }
    return true;
}

// A "file://" address is "file://" followed by a plain path (that is how the download cache
// builds them): escape what curl would otherwise reject (spaces) or read as syntax ("%", "?", "#").
std::string CurlAddress(const std::string& url) {
    constexpr std::string_view scheme = "file://";
    if (!StartsWithNoCase(url, scheme)) return url;
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out(url.substr(0, scheme.size()));
    for (std::size_t i = scheme.size(); i < url.size(); ++i) {
        auto byte = static_cast<unsigned char>(url[i]);
        if (byte <= 0x20 || byte >= 0x7F || byte == '%' || byte == '?' || byte == '#') {
            out += '%';
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += url[i];
        }
    }
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// Scheme, host and port of an absolute address, lower case ("https://host:443"); empty when
// curl cannot read it.
std::string OriginOf(const std::string& url) {
    CURLU* parsed = curl_url();
    std::string origin;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            origin = std::string(scheme) + "://" + host + ":" + port;
            for (char& c : origin) {
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            }
        }
        curl_free(scheme);
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(parsed);
    return origin;
}

// An address written into an error text: control characters and non-ASCII bytes as \xNN, so
// that a peer's Location header cannot forge terminal output.
std::string Quoted(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (char c : text.substr(0, 512)) {
        auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            out += "\\x";
            out += hex[byte >> 4];
            out += hex[byte & 0x0F];
        } else {
            out += c;
        }
    }
    if (text.size() > 512) out += "...";
    return out + "\"";
}

// A response of `status` that names another address curl would go to: we follow it ourselves.
bool IsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

constexpr int kMaxRedirects = 20;
// A redirect's body is a line for people; past this it is a peer keeping the request busy.
constexpr std::uint64_t kMaxRedirectBody = 1u << 20;

bool HasLocation(const Transfer& transfer) {
    return std::any_of(transfer.responseHeaders.begin(), transfer.responseHeaders.end(),
                       [](const auto& header) { return EqualsNoCase(header.first, "Location"); });
}

bool HasHeader(const Transfer& transfer, std::string_view name) {
    for (const auto& [key, value] : transfer.headers) {
        if (key.size() == name.size() && StartsWithNoCase(key, name)) return true;
    }
    return false;
}

std::string CurrentErrorText() {
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "Download handler failed";
    }
}
}  // namespace

struct NetLoop::SocketWatch {
    SocketWatch(asio::io_context& context, curl_socket_t socket)
        : descriptor(context), socket(socket) {}
    asio::posix::stream_descriptor descriptor;
    curl_socket_t socket;
    int what = 0;
    bool reading = false;
    bool writing = false;
    bool removed = false;
};

asio::io_context::id NetLoop::id;

NetLoop::NetLoop(asio::io_context& context)
    : asio::io_context::service(context),
      context_(context),
      timer_(context),
      anchor_(std::make_shared<LoopAnchor>()) {
    GlobalInit();
    multi_ = curl_multi_init();
    curl_multi_setopt(multi_, CURLMOPT_SOCKETFUNCTION, &NetLoop::OnSocket);
    curl_multi_setopt(multi_, CURLMOPT_SOCKETDATA, this);
    // No timer callback: every call into the multi handle is ours, and after each one
    // Reschedule() asks curl for its next time-out (see there).
    anchor_->context = &context;
    anchor_->loop = this;
}

NetLoop::~NetLoop() {
    if (multi_) shutdown();
}

NetLoop& NetLoop::For(asio::io_context& context) { return asio::use_service<NetLoop>(context); }

void NetLoop::shutdown() {
    {
        std::lock_guard lock(anchor_->mutex);
        anchor_->context = nullptr;
        anchor_->loop = nullptr;
    }
    if (!multi_) return;
    timer_.cancel();
    // Nothing will run these transfers any more; their tasks stay pending, as every other piece of
    // work of a context that is going away.
    for (auto& [raw, transfer] : active_) {
        Detach(*transfer);
        if (transfer->download && transfer->begun) transfer->download->OnAbort();
        transfer->result = WebRequestResult::ConnectionError;
        transfer->error = "Request aborted";
        transfer->done = true;
    }
    active_.clear();
    curl_multi_cleanup(multi_);
    multi_ = nullptr;
    for (auto& [socket, watch] : sockets_) {
        watch->removed = true;
        watch->descriptor.release();
    }
    sockets_.clear();
    for (CURL* easy : idleEasy_) curl_easy_cleanup(easy);
    idleEasy_.clear();
}

CURL* NetLoop::AcquireEasy() {
    if (!idleEasy_.empty()) {
        CURL* easy = idleEasy_.back();
        idleEasy_.pop_back();
        return easy;
    }
    CURL* easy = curl_easy_init();
    if (!easy) return nullptr;
    // What every request shares, set once per handle; Configure sets the rest on every request.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    // Redirects are ours to follow (FollowRedirect): curl would send every header of ours to
    // wherever a server points, the API key included.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &NetLoop::OnWrite);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &NetLoop::OnHeader);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, &NetLoop::OnOpenSocket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETFUNCTION, &NetLoop::OnCloseSocket);
    curl_easy_setopt(easy, CURLOPT_CLOSESOCKETDATA, this);
    return easy;
}

void NetLoop::ReleaseEasy(CURL* easy) {
    if (idleEasy_.size() >= kIdleEasyHandles) {
        curl_easy_cleanup(easy);
        return;
    }
    // An idle handle points at no transfer, nor at the headers that are freed next.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
    idleEasy_.push_back(easy);
}

// Handles are pooled and curl keeps an option until it is set again, so this sets every option
// that may differ between two requests on every request, whether this one uses it or not: a
// reused handle must carry no method, body or header of the request before. (curl_easy_reset
// would do the same for twice the cost of a request's own setup.)
void NetLoop::Configure(Transfer& transfer) {
    CURL* easy = transfer.easy;
    transfer.errorBuffer[0] = '\0';
    if (StartsWithNoCase(transfer.url, "file://")) {
        curl_easy_setopt(easy, CURLOPT_URL, CurlAddress(transfer.url).c_str());
    } else {
        curl_easy_setopt(easy, CURLOPT_URL, transfer.url.c_str());
    }
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    // Idle: under one byte a second for the whole time (curl counts it in whole seconds).
    const NetTimeouts timeouts = WebRequest::Timeouts();
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeouts.connectSeconds * 1000.0));
    const long idle = timeouts.idleSeconds > 0 ? std::max(1L, std::lround(timeouts.idleSeconds)) : 0L;
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, idle > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, idle);
    // What is left of the whole request's time (a redirect starts again with the rest).
    long totalMs = 0;
    if (transfer.deadline) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            *transfer.deadline - std::chrono::steady_clock::now());
        totalMs = std::max(1L, static_cast<long>(left.count()));
    }
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, totalMs);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, transfer.localFileAllowed ? "http,https,file" : "http,https");

    const std::string& method = transfer.method;
    bool sendsBody = transfer.upload != nullptr || method == "POST" || method == "PUT";
    if (sendsBody) {
        static const char empty[] = "";
        auto data = transfer.upload ? transfer.upload->Data() : std::span<const std::uint8_t>{};
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(data.size()));
        // Also makes the request a POST.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS,
                         data.empty() ? empty : reinterpret_cast<const char*>(data.data()));
    } else {
        // In this order: setting POSTFIELDS switches to POST, HTTPGET back to a GET.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, nullptr);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(-1));
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    }
    // POST with a body and GET without one need no method name; any other pairing does.
    bool named = sendsBody ? method == "POST" : method == "GET";
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, named ? nullptr : method.c_str());

    curl_slist* list = nullptr;
    std::string line;
    for (const auto& [name, value] : transfer.headers) {
        // "Name:" alone would tell curl to drop the header; "Name;" sends it empty.
        line.assign(name);
        if (value.empty()) {
            line += ';';
        } else {
            line += ": ";
            line += value;
        }
        list = curl_slist_append(list, line.c_str());
    }
    if (sendsBody) {
        if (!HasHeader(transfer, "content-type")) {
            if (transfer.upload) {
                const std::string& type = transfer.upload->ContentType();
                line = "Content-Type: ";
                line += type.empty() ? std::string_view("application/octet-stream")
                                     : std::string_view(type);
                list = curl_slist_append(list, line.c_str());
            } else {
                // No body of any kind: keep curl from announcing a form.
                list = curl_slist_append(list, "Content-Type:");
            }
        }
        // The body goes at once; waiting for "100 Continue" only costs a round trip (or a second).
        list = curl_slist_append(list, "Expect:");
    }
    transfer.headerList = list;
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
}

void NetLoop::Start(const std::shared_ptr<Transfer>& transfer) {
    if (!multi_) return;
    if (InCallback()) {
        // Sent from inside a curl callback (a download handler starting another request): curl
        // takes no new handle there, so this starts once the callback has returned.
        asio::post(context_, [this, transfer] { Start(transfer); });
        return;
    }
    if (transfer->abortRequested) {
        Complete(transfer, WebRequestResult::ConnectionError, "Request aborted");
        return;
    }
    if (!transfer->localFileAllowed && StartsWithNoCase(transfer->url, "file:")) {
        Complete(transfer, WebRequestResult::ConnectionError,
                 "Refused to read " + Quoted(transfer->url) +
                     ": a local file is read only where the program names it itself");
        return;
    }
    if (!transfer->deadline) {
        const double seconds = transfer->timeLimitSeconds >= 0 ? transfer->timeLimitSeconds
                                                               : WebRequest::Timeouts().totalSeconds;
        if (seconds > 0) {
            transfer->deadline = std::chrono::steady_clock::now() +
                                 std::chrono::milliseconds(std::llround(seconds * 1000.0));
        }
    }
    transfer->loop = this;
    transfer->easy = AcquireEasy();
    if (!transfer->easy) {
        Complete(transfer, WebRequestResult::ConnectionError, "Cannot create a curl handle");
        return;
    }
    Configure(*transfer);
    active_.emplace(transfer.get(), transfer);
    CURLMcode code = curl_multi_add_handle(multi_, transfer->easy);
    if (code != CURLM_OK) {
        active_.erase(transfer.get());
        Detach(*transfer);
        Complete(transfer, WebRequestResult::ConnectionError, curl_multi_strerror(code));
        return;
    }
    // Start at once rather than on the next turn of the loop (curl wants a time-out action now);
    // on a reused connection the request is on the wire before Start returns.
    Action(CURL_SOCKET_TIMEOUT, 0);
}

void NetLoop::Detach(Transfer& transfer) {
    if (!transfer.easy) return;
    curl_multi_remove_handle(multi_, transfer.easy);
    ReleaseEasy(transfer.easy);
    transfer.easy = nullptr;
    curl_slist_free_all(transfer.headerList);
    transfer.headerList = nullptr;
}

void NetLoop::Abort(const std::shared_ptr<Transfer>& transfer) {
    if (transfer->done || transfer->decoding) return;  // a decoding transfer checks the flag itself
    auto found = active_.find(transfer.get());
    if (found == active_.end()) return;  // not started yet: Start sees the flag
    active_.erase(found);
    Detach(*transfer);
    Reschedule();
    if (transfer->download && transfer->begun) transfer->download->OnAbort();
    Complete(transfer, WebRequestResult::ConnectionError, "Request aborted");
}

void NetLoop::Complete(const std::shared_ptr<Transfer>& transfer, WebRequestResult result,
                       std::string error) {
    transfer->result = result;
    transfer->error = std::move(error);
    transfer->done = true;
    // Posted, so that the awaiting code never runs inside our walk over curl's messages.
    asio::post(context_, [transfer] { transfer->completion.TrySetResult(); });
}

void NetLoop::Forget(curl_socket_t socket) {
    auto found = sockets_.find(socket);
    if (found == sockets_.end()) return;
    found->second->removed = true;
    // Curl owns and closes the socket: let go of it without closing, which also cancels the
    // waits on it.
    found->second->descriptor.release();
    sockets_.erase(found);
}

int NetLoop::OnSocket(CURL*, curl_socket_t socket, int what, void* self, void*) {
    auto& loop = *static_cast<NetLoop*>(self);
    auto found = loop.sockets_.find(socket);
    if (what == CURL_POLL_REMOVE) {
        if (found != loop.sockets_.end() && loop.ownSockets_.count(socket)) {
            found->second->what = 0;  // idle; released when curl closes it (OnCloseSocket)
        } else {
            loop.Forget(socket);
        }
        return 0;
    }
    std::shared_ptr<SocketWatch> watch;
    if (found == loop.sockets_.end()) {
        watch = std::make_shared<SocketWatch>(loop.context_, socket);
        asio::error_code error;
        watch->descriptor.assign(socket, error);
        if (error) return -1;
        loop.sockets_.emplace(socket, watch);
    } else {
        watch = found->second;
    }
    watch->what = what;
    if ((what & CURL_POLL_IN) && !watch->reading) loop.Wait(watch, false);
    if ((what & CURL_POLL_OUT) && !watch->writing) loop.Wait(watch, true);
    return 0;
}

void NetLoop::Wait(const std::shared_ptr<SocketWatch>& watch, bool write) {
    (write ? watch->writing : watch->reading) = true;
    auto kind = write ? asio::posix::stream_descriptor::wait_write
                      : asio::posix::stream_descriptor::wait_read;
    watch->descriptor.async_wait(kind, [this, watch, write](const asio::error_code& error) {
        (write ? watch->writing : watch->reading) = false;
        if (error || watch->removed) return;
        int wanted = write ? CURL_POLL_OUT : CURL_POLL_IN;
        // An idle connection that turns readable (the server closed it) waits for curl to look
        // at it again; curl notices the close itself when it next picks the connection.
        if (!(watch->what & wanted)) return;
        Action(watch->socket, write ? CURL_CSELECT_OUT : CURL_CSELECT_IN);
        // Waits are one-shot: wait again while curl still wants this event on this socket.
        bool& pending = write ? watch->writing : watch->reading;
        if (!watch->removed && (watch->what & wanted) && !pending) Wait(watch, write);
    });
}

curl_socket_t NetLoop::OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address) {
    auto& loop = *static_cast<NetLoop*>(self);
    if (purpose != CURLSOCKTYPE_IPCXN) return CURL_SOCKET_BAD;
    curl_socket_t socket = ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
    if (socket == CURL_SOCKET_BAD) return socket;
    // A number the kernel hands out for a new socket belongs to no open one: a watch still held
    // under it is for a socket that curl closed without calling OnCloseSocket (curl 7.88 does
    // so for a connection attempt that never became the connection's socket: one aborted while
    // connecting, or the loser of the happy-eyeballs race). Its registration with the reactor
    // died with that socket, and the new one must not inherit it.
    loop.Forget(socket);
    loop.ownSockets_.insert(socket);
    return socket;
}

int NetLoop::OnCloseSocket(void* self, curl_socket_t socket) {
    auto& loop = *static_cast<NetLoop*>(self);
    loop.Forget(socket);
    loop.ownSockets_.erase(socket);
    return ::close(socket);
}

void NetLoop::Reschedule() {
    if (!multi_) return;
    long timeoutMs = -1;
    curl_multi_timeout(multi_, &timeoutMs);
    if (timeoutMs < 0) return;  // nothing due; a timer still armed fires once for nothing
    if (timeoutMs == 0) {
        // Due now: a posted action, not a timer, so that no timer is set and cleared again for it
        // (on a reused connection curl asks for this around every request).
        if (actionPosted_) return;
        actionPosted_ = true;
        asio::post(context_, [this] {
            actionPosted_ = false;
            Action(CURL_SOCKET_TIMEOUT, 0);
        });
        return;
    }
    auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // A timer armed earlier than needed stays: it fires early, the action does nothing that is
    // not due, and this runs again. Moving the timer costs system calls; firing early does not.
    if (armed_ && *armed_ <= due + std::chrono::milliseconds(1)) return;
    armed_ = due;
    timer_.expires_at(due);
    timer_.async_wait([this](const asio::error_code& error) {
        if (error) return;  // moved to another time (that wait is armed_ now) or shut down
        armed_.reset();
        Action(CURL_SOCKET_TIMEOUT, 0);
    });
}

void NetLoop::Action(curl_socket_t socket, int events) {
    if (!multi_) return;
    int running = 0;
    ++callbackDepth_;
    curl_multi_socket_action(multi_, socket, events, &running);
    --callbackDepth_;
    CollectFinished();
    Reschedule();
}

void NetLoop::CollectFinished() {
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        Transfer* raw = nullptr;
        curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
        CURLcode code = message->data.result;
        auto found = active_.find(raw);
        if (found == active_.end()) continue;
        auto transfer = found->second;
        active_.erase(found);
        Finished(transfer, code);
    }
}

void NetLoop::Begin(Transfer& transfer) {
    transfer.begun = true;
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    transfer.responseCode = status;
    curl_off_t length = -1;
    curl_easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (transfer.download) {
        transfer.download->OnBegin(status, length >= 0
                                               ? std::optional<std::uint64_t>(length)
                                               : std::nullopt);
    }
}

void NetLoop::Finished(const std::shared_ptr<Transfer>& transfer, CURLcode code) {
    curl_easy_getinfo(transfer->easy, CURLINFO_RESPONSE_CODE, &transfer->responseCode);
    if (code == CURLE_OK && transfer->handlerError.empty() && !transfer->begun &&
        IsRedirect(transfer->responseCode) && HasLocation(*transfer)) {
        // Curl resolves the Location against the address once the response is done.
        char* next = nullptr;
        curl_easy_getinfo(transfer->easy, CURLINFO_REDIRECT_URL, &next);
        std::string location = next ? std::string(next) : std::string();
        if (location.empty()) {
            for (const auto& [name, value] : transfer->responseHeaders) {
                if (EqualsNoCase(name, "Location")) location = value;
            }
            Detach(*transfer);
            Complete(transfer, WebRequestResult::ConnectionError,
                     "Refused a redirect to " + Quoted(location) + ": not an address");
            return;
        }
        FollowRedirect(transfer, std::move(location));
        return;
    }
    if (code == CURLE_OK && transfer->handlerError.empty() && !transfer->begun) {
        try {
            Begin(*transfer);
        } catch (const std::length_error& error) {
            transfer->bodyTooLarge = true;
            transfer->handlerError = error.what();
        } catch (...) {
            transfer->handlerError = CurrentErrorText();
        }
    }
    std::string curlText = transfer->errorBuffer[0] ? std::string(transfer->errorBuffer)
                                                    : std::string(curl_easy_strerror(code));
    Detach(*transfer);
    if (!transfer->handlerError.empty() || code != CURLE_OK) {
        bool handlerFailed = !transfer->handlerError.empty();
        if (transfer->download && transfer->begun) transfer->download->OnAbort();
        if (handlerFailed) {
            Complete(transfer, WebRequestResult::DataProcessingError, transfer->handlerError);
        } else {
            Complete(transfer, WebRequestResult::ConnectionError, curlText);
        }
        return;
    }
    DownloadHandler* download = transfer->download.get();
    if (download && download->CompletesOffLoop()) {
        transfer->decoding = true;
        WorkerPool::Shared().Enqueue([transfer] {
            std::string error;
            try {
                transfer->download->OnComplete();
            } catch (...) {
                error = CurrentErrorText();
            }
            auto anchor = transfer->Anchor();
            std::lock_guard lock(anchor->mutex);
            if (!anchor->context) return;
            asio::post(*anchor->context, [transfer, anchor, error = std::move(error)]() mutable {
                if (anchor->loop) anchor->loop->AfterDecode(transfer, std::move(error));
            });
        });
        return;
    }
    std::string error;
    if (download) {
        try {
            download->OnComplete();
        } catch (...) {
            error = CurrentErrorText();
        }
    }
    AfterDecode(transfer, std::move(error));
}

void NetLoop::FollowRedirect(const std::shared_ptr<Transfer>& transfer, std::string next) {
    Detach(*transfer);
    if (++transfer->redirects > kMaxRedirects) {
        Complete(transfer, WebRequestResult::ConnectionError,
                 "Maximum (" + std::to_string(kMaxRedirects) + ") redirects followed");
        return;
    }
    const std::string from = OriginOf(transfer->url);
    const std::string to = OriginOf(next);
    if (!StartsWithNoCase(to, "http://") && !StartsWithNoCase(to, "https://")) {
        Complete(transfer, WebRequestResult::ConnectionError,
                 "Refused a redirect to " + Quoted(next) + ": only http and https addresses are followed");
        return;
    }
    if (StartsWithNoCase(from, "https://") && StartsWithNoCase(to, "http://")) {
        Complete(transfer, WebRequestResult::ConnectionError,
                 "Refused a redirect from https to " + Quoted(next) +
                     ": a secure request is never continued without TLS");
        return;
    }
    if (from != to) {
        std::erase_if(transfer->headers, [&](const auto& header) {
            const std::string& name = header.first;
            if (EqualsNoCase(name, "Authorization") || EqualsNoCase(name, "Cookie")) return true;
            return std::any_of(transfer->originHeaders.begin(), transfer->originHeaders.end(),
                               [&](const std::string& bound) { return EqualsNoCase(bound, name); });
        });
    }
    // As browsers and curl do: 303 asks for a GET, and so do 301 and 302 after a POST; 307 and 308
    // repeat the request as it was.
    const long status = transfer->responseCode;
    if (status == 303 || ((status == 301 || status == 302) && transfer->method == "POST")) {
        transfer->method = "GET";
        transfer->upload.reset();
        std::erase_if(transfer->headers,
                      [](const auto& header) { return EqualsNoCase(header.first, "Content-Type"); });
    }
    transfer->url = std::move(next);
    transfer->redirectBodyBytes = 0;
    transfer->responseCode = 0;
    transfer->responseHeaders.clear();
    transfer->statusLine.clear();
    Start(transfer);
}

void NetLoop::AfterDecode(const std::shared_ptr<Transfer>& transfer, std::string error) {
    transfer->decoding = false;
    if (transfer->abortRequested) {
        if (transfer->download) transfer->download->OnAbort();
        Complete(transfer, WebRequestResult::ConnectionError, "Request aborted");
    } else if (transfer->responseCode >= 400) {
        // The server's answer decides; a handler that could not take an error page changes
        // nothing.
        std::string status = transfer->statusLine.empty()
                                 ? "HTTP " + std::to_string(transfer->responseCode)
                                 : transfer->statusLine;
        Complete(transfer, WebRequestResult::ProtocolError, std::move(status));
    } else if (!error.empty()) {
        if (transfer->download) transfer->download->OnAbort();
        Complete(transfer, WebRequestResult::DataProcessingError, std::move(error));
    } else {
        Complete(transfer, WebRequestResult::Success, {});
    }
}

std::size_t NetLoop::OnWrite(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    std::size_t bytes = size * count;
    if (!transfer.begun) {
        // The body of a redirect that will be followed is not the answer: it is dropped.
        long status = 0;
        curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
        if (IsRedirect(status) && HasLocation(transfer)) {
            transfer.redirectBodyBytes += bytes;
            if (transfer.redirectBodyBytes <= kMaxRedirectBody) return bytes;
            transfer.bodyTooLarge = true;
            transfer.handlerError = "The redirect's body is larger than 1 MiB; the request was stopped.";
            return bytes == 0 ? 1 : 0;
        }
    }
    try {
        if (!transfer.begun) Begin(transfer);
        if (transfer.download) {
            transfer.download->OnData(
                std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data), bytes));
        }
    } catch (const std::length_error& error) {
        transfer.bodyTooLarge = true;
        transfer.handlerError = error.what();
        return bytes == 0 ? 1 : 0;  // any other count than `bytes` stops the transfer
    } catch (...) {
        transfer.handlerError = CurrentErrorText();
        return bytes == 0 ? 1 : 0;
    }
    transfer.downloaded += bytes;
    return bytes;
}

std::size_t NetLoop::OnHeader(char* data, std::size_t size, std::size_t count, void* self) {
    auto& transfer = *static_cast<Transfer*>(self);
    std::size_t bytes = size * count;
    std::string_view line(data, bytes);
    if (StartsWithNoCase(line, "http/")) {
        // A new response (after a redirect or "100 Continue"): only the last one's headers count.
        transfer.responseHeaders.clear();
        transfer.responseHeaders.reserve(16);  // one allocation for a usual response, not five
        transfer.statusLine = std::string(Trim(line));
        return bytes;
    }
    std::string_view trimmed = Trim(line);
    if (trimmed.empty()) return bytes;
    if ((line.front() == ' ' || line.front() == '\t') && !transfer.responseHeaders.empty()) {
        auto& value = transfer.responseHeaders.back().second;
        value += ' ';
        value += trimmed;
        return bytes;
    }
    auto colon = line.find(':');
    if (colon == std::string_view::npos) return bytes;
    transfer.responseHeaders.emplace_back(std::string(Trim(line.substr(0, colon))),
                                          std::string(Trim(line.substr(colon + 1))));
    return bytes;
}

}  // namespace engine::detail
