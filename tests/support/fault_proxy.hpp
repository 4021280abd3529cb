#pragma once
// A TCP proxy on loopback in front of an HTTP service (the reference skybox-service, usually),
// which injects faults request by request: an answer of its own (500, 502, 503, 429 with
// Retry-After), a connection reset before the answer, a body cut short (the connection reset or
// closed after some bytes), or a body that stalls after some bytes until the test releases it.
// Every other request passes through unchanged, except that each connection carries one
// request ("Connection: close" both ways) and the service's own address in text bodies is
// rewritten to the proxy's, so that the file addresses a record names lead through the proxy too.
// The upstream port can be changed (a service restarted elsewhere) and the proxy can refuse
// connections for a while (a service that is down), keeping its own port throughout.
//
// It is deterministic: nothing depends on timing. Faults apply to the requests that match a
// rule, in the order the rules were added, each rule as many times as it says.

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace support {

struct Fault {
    enum class Kind {
        Pass,     // forwarded as it is
        Answer,   // answered by the proxy with `status`, `headers` and `body`; never forwarded
        Reset,    // the connection is reset once the request is read; never forwarded
        CutBody,  // forwarded; the client gets the head and `bodyBytes` of the body, then `cut`
        Stall,    // forwarded; the client gets the head and `bodyBytes`, the rest after Release()
    };
    Kind kind = Kind::Pass;
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::size_t bodyBytes = 0;  // at most half of the body: some of it is always held back
    enum class Cut {
        Close,      // the promised Content-Length stands and the connection closes early
        Reset,      // the same, ended by a reset
        ShortFile,  // Content-Length names only the bytes sent: a server whose file is short
    };
    Cut cut = Cut::Close;

    static Fault Answer(int status, std::string body = "{\"error\":\"injected\"}",
                        std::vector<std::pair<std::string, std::string>> headers = {}) {
        Fault fault;
        fault.kind = Kind::Answer;
        fault.status = status;
        fault.body = std::move(body);
        fault.headers = std::move(headers);
        return fault;
    }
    static Fault Reset() {
        Fault fault;
        fault.kind = Kind::Reset;
        return fault;
    }
    static Fault CutBody(std::size_t bytes, Cut cut = Cut::Close) {
        Fault fault;
        fault.kind = Kind::CutBody;
        fault.bodyBytes = bytes;
        fault.cut = cut;
        return fault;
    }
    static Fault Stall(std::size_t bytes) {
        Fault fault;
        fault.kind = Kind::Stall;
        fault.bodyBytes = bytes;
        return fault;
    }
};

struct FaultRule {
    std::string method;      // empty: any
    std::string pathPrefix;  // of the request target (path and query)
    Fault fault;
    int times = 1;           // -1: every matching request
};

class FaultProxy {
public:
    // Listens on a free loopback port and forwards to 127.0.0.1:upstreamPort.
    explicit FaultProxy(int upstreamPort);
    ~FaultProxy();
    FaultProxy(const FaultProxy&) = delete;
    FaultProxy& operator=(const FaultProxy&) = delete;

    int Port() const;
    std::string BaseUrl() const;
    std::string Url(const std::string& path) const { return BaseUrl() + path; }

    void SetUpstream(int port);
    void Add(FaultRule rule);
    void ClearRules();
    // Off: connections are refused (the port is closed) until it is turned on again.
    void SetListening(bool listening);
    // Lets every stalled body go on, now and from now on (until the next Stall rule is added).
    void Release();

    struct Seen {
        std::string method;
        std::string target;
        Fault::Kind fault;
    };
    std::vector<Seen> Requests() const;
    // Requests seen whose target starts with `prefix`.
    int Count(const std::string& prefix) const;
    // True once `count` bodies in all have stalled (waits up to `timeout`: generous, for a loaded
    // machine under the sanitizers).
    bool WaitForStalls(int count = 1, std::chrono::milliseconds timeout = std::chrono::seconds(90)) const;
    // True once `count` requests whose target starts with `prefix` were seen.
    bool WaitForRequests(const std::string& prefix, int count,
                         std::chrono::milliseconds timeout = std::chrono::seconds(90)) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace support
