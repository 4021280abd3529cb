#pragma once
// Internal to engine/net: the one libcurl multi handle of a main context, driven by that context
// through curl's socket API. Curl says which sockets to watch, and after each call into it when
// its next time-out is due; Asio waits for exactly those events and hands them back with
// curl_multi_socket_action, so an idle loop costs nothing and connections stay in the multi
// handle's cache for reuse. A request on a kept-alive connection costs the loop one wait and no
// timer: a time-out that is due at once runs as a posted action, and an armed timer is moved only
// when curl needs it earlier.
//
// The loop lives as an Asio service of the main io_context: created on first use, shut down with
// the context (transfers still running then are dropped without completing their tasks).
// Everything here runs on the loop thread, except Anchor(), which other threads use to post work.

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>

#include "engine/net/detail/transfer.hpp"

namespace engine::detail {

class NetLoop : public asio::io_context::service {
public:
    static asio::io_context::id id;

    explicit NetLoop(asio::io_context& context);
    ~NetLoop() override;

    // The loop of `context`, created on first use (safe from any thread).
    static NetLoop& For(asio::io_context& context);

    const std::shared_ptr<LoopAnchor>& Anchor() const { return anchor_; }
    // True while curl is calling back into us; curl handles must not be touched then.
    bool InCallback() const { return callbackDepth_ > 0; }

    // Configures the transfer's easy handle and adds it (or completes it at once when it was
    // aborted before it could start). Called inside a curl callback, it starts right after it.
    void Start(const std::shared_ptr<Transfer>& transfer);
    // Ends a running transfer as aborted; a transfer in its decoding step ends when that returns.
    void Abort(const std::shared_ptr<Transfer>& transfer);

private:
    struct SocketWatch;

    void shutdown() override;

    static int OnSocket(CURL* easy, curl_socket_t socket, int what, void* self, void* socketData);
    static curl_socket_t OnOpenSocket(void* self, curlsocktype purpose, curl_sockaddr* address);
    static int OnCloseSocket(void* self, curl_socket_t socket);
    static std::size_t OnWrite(char* data, std::size_t size, std::size_t count, void* transfer);
    static std::size_t OnHeader(char* data, std::size_t size, std::size_t count, void* transfer);

    // Drops the watch on `socket`, if any, without closing the socket.
    void Forget(curl_socket_t socket);
    void Configure(Transfer& transfer);
    void Wait(const std::shared_ptr<SocketWatch>& watch, bool write);
    void Action(curl_socket_t socket, int events);
    // Sets up the next time-out action from curl_multi_timeout; called after every call into the
    // multi handle that may change curl's timers.
    void Reschedule();
    void CollectFinished();
    void Finished(const std::shared_ptr<Transfer>& transfer, CURLcode code);
    // Starts the transfer again at `next` (the Location of its redirect), if it may go there.
    void FollowRedirect(const std::shared_ptr<Transfer>& transfer, std::string next);
    void AfterDecode(const std::shared_ptr<Transfer>& transfer, std::string error);
    void Detach(Transfer& transfer);
    void Complete(const std::shared_ptr<Transfer>& transfer, WebRequestResult result,
                  std::string error);
    static void Begin(Transfer& transfer);

    CURL* AcquireEasy();
    void ReleaseEasy(CURL* easy);

    asio::io_context& context_;
    CURLM* multi_ = nullptr;
    asio::steady_timer timer_;
    // When timer_ fires, if it is armed; and whether a time-out action is already posted.
    std::optional<std::chrono::steady_clock::time_point> armed_;
    bool actionPosted_ = false;
    std::unordered_map<curl_socket_t, std::shared_ptr<SocketWatch>> sockets_;
    // Connection sockets we opened for curl and close for it: their watches stay registered while
    // the connection idles in curl's cache, so that a reused connection costs no re-registration.
    // Other sockets (the resolver's) are let go as soon as curl stops watching them. Curl closes
    // an unfinished connection attempt itself, without the close callback: that watch goes when
    // the kernel hands out its number again (OnOpenSocket).
    std::unordered_set<curl_socket_t> ownSockets_;
    std::unordered_map<Transfer*, std::shared_ptr<Transfer>> active_;
    std::vector<CURL*> idleEasy_;
    std::shared_ptr<LoopAnchor> anchor_;
    int callbackDepth_ = 0;
};

}  // namespace engine::detail
