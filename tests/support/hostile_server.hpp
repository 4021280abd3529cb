#pragma once
// A server on loopback that answers as a broken or hostile service would: raw bytes of the test's
// choosing, so that a reply can announce a length it never sends, trickle its body a few bytes a
// second, redirect anywhere, or carry any bytes at all in its head and body. One request per
// connection (every reply is the whole exchange); each connection has a thread of its own, and
// every loop here is bounded and ends when the client goes or the server stops.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace support {

struct HostileRequest {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;

    std::string Header(const std::string& lowerCaseName) const {
        auto found = headers.find(lowerCaseName);
        return found == headers.end() ? std::string() : found->second;
    }
    bool HasHeader(const std::string& lowerCaseName) const { return headers.count(lowerCaseName) > 0; }
};

struct HostileReply {
    // Status line and header lines, each ending in CRLF; the blank line is added.
    std::string head;
    std::string body;
    // When set, the body goes this many bytes at a time with `every` between them.
    std::size_t trickleBytes = 0;
    std::chrono::milliseconds every{0};
    // After the body, filler bytes up to this many in all (for a huge announced length); sent as
    // fast as the client takes them, until it goes away.
    std::uint64_t fillTo = 0;

    // A JSON reply with a right Content-Length.
    static HostileReply Json(std::string body, int status = 200, const std::string& moreHeaders = {});
    // A redirect to `location`.
    static HostileReply Redirect(const std::string& location, int status = 302);
    // Announces `announced` bytes of JSON and streams filler towards them, `sendAtMost` bytes in
    // all, then closes (a client that believes the length would hold all of it).
    static HostileReply HugeLength(std::uint64_t announced, std::uint64_t sendAtMost = 64ull << 20);
    // A JSON body sent at about `bytesPerSecond` (a byte or two at a time).
    static HostileReply Trickle(std::string body, double bytesPerSecond);
};

class HostileServer {
public:
    using Script = std::function<HostileReply(const HostileRequest&)>;

    explicit HostileServer(Script script);
    ~HostileServer();
    HostileServer(const HostileServer&) = delete;
    HostileServer& operator=(const HostileServer&) = delete;

    int Port() const { return port_; }
    std::string BaseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string Url(const std::string& path) const { return BaseUrl() + path; }

    std::vector<HostileRequest> Requests() const;
    // Body bytes written to clients so far, filler included.
    std::uint64_t BytesSent() const { return sent_; }

private:
    void Accept();
    void Serve(int client);
    bool SendAll(int client, const char* data, std::size_t size);
    // Waits `duration` unless the server stops first (then false).
    bool Pause(std::chrono::milliseconds duration);

    Script script_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> sent_{0};
    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    std::vector<HostileRequest> requests_;
    std::vector<std::thread> connections_;
    std::thread acceptor_;
};

}  // namespace support
