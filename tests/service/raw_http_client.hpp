#pragma once
// A client that sends exact bytes on a loopback socket and reads replies as they come, for the
// tests of how the service frames requests: what a well-behaved HTTP client never sends.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>

namespace service::testing {

// One HTTP reply as read off the wire.
struct RawReply {
    int status = 0;
    std::string head;  // status line and headers
    std::string body;
    bool HasHeader(const std::string& line) const { return head.find("\r\n" + line + "\r\n") != std::string::npos; }
};

class RawHttpClient {
public:
    // Connects from `from`, a loopback address (every 127.x.y.z is one), to the service on `port`.
    explicit RawHttpClient(int port, const char* from = "127.0.0.1") {
        sock_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in source{};
        source.sin_family = AF_INET;
        ::inet_pton(AF_INET, from, &source.sin_addr);
        ::bind(sock_, reinterpret_cast<sockaddr*>(&source), sizeof source);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        connected_ = ::connect(sock_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        int yes = 1;
        ::setsockopt(sock_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    }
    ~RawHttpClient() { ::close(sock_); }
    RawHttpClient(const RawHttpClient&) = delete;
    RawHttpClient& operator=(const RawHttpClient&) = delete;

    bool Connected() const { return connected_; }

    // False once the service no longer takes bytes (it closed the connection).
    bool Send(const std::string& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const auto n = ::send(sock_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Whether bytes (or the end) arrive within `seconds`.
    bool WaitReadable(double seconds) {
        pollfd waiting{sock_, POLLIN, 0};
        return ::poll(&waiting, 1, static_cast<int>(seconds * 1000)) > 0;
    }

    // The next reply, framed by its Content-Length; none when the connection ends first or
    // nothing whole arrives within `seconds`.
    std::optional<RawReply> ReadReply(double seconds = 60) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        for (;;) {
            const auto end = pending_.find("\r\n\r\n");
            if (end != std::string::npos) {
                RawReply reply;
                reply.head = pending_.substr(0, end + 2);
                reply.status = std::atoi(reply.head.c_str() + 9);
                std::size_t length = 0;
                const auto field = Lower(reply.head).find("\r\ncontent-length:");
                if (field != std::string::npos) length = std::stoul(reply.head.substr(field + 17));
                if (pending_.size() >= end + 4 + length) {
                    reply.body = pending_.substr(end + 4, length);
                    pending_.erase(0, end + 4 + length);
                    return reply;
                }
            }
            if (!Receive(deadline)) return std::nullopt;
        }
    }

    // Everything that comes until the service closes the connection; none when it is still
    // open after `seconds`. A reset counts as the end.
    std::optional<std::string> ReadToEnd(double seconds = 60) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
        while (Receive(deadline)) {
        }
        if (!ended_) return std::nullopt;
        std::string rest;
        rest.swap(pending_);
        return rest;
    }

private:
    using Clock = std::chrono::steady_clock;

    static std::string Lower(std::string text) {
        for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return text;
    }

    // Appends what arrives before `deadline`; false at the end of the connection or the deadline.
    bool Receive(Clock::time_point deadline) {
        if (ended_) return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !WaitReadable(static_cast<double>(left) / 1000.0)) return false;
        char buffer[16 * 1024];
        const auto got = ::recv(sock_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            ended_ = true;
            return false;
        }
        pending_.append(buffer, static_cast<std::size_t>(got));
        return true;
    }

    int sock_ = -1;
    bool connected_ = false;
    bool ended_ = false;
    std::string pending_;
};

}  // namespace service::testing
