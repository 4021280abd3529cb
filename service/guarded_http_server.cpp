#include "service/guarded_http_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include <nlohmann/json.hpp>

#include "service/request_head.hpp"

namespace service {
namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices so that a stopping server is noticed soon.
constexpr auto kSlice = std::chrono::milliseconds(100);
// Past this gap in the bytes still coming, draining before a close gives up (a loaded client
// still sending a large refused body pauses for less).
constexpr auto kLingerIdle = std::chrono::milliseconds(2000);

Clock::time_point After(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

int MillisecondsUntil(Clock::time_point deadline, Clock::duration most) {
    const auto left = std::clamp(deadline - Clock::now(), Clock::duration::zero(), most);
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

bool WaitFor(int sock, short events, int milliseconds) {
    pollfd waiting{sock, events, 0};
    int ready;
    do {
        ready = ::poll(&waiting, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    return ready > 0;
}

std::string AddressText(const sockaddr_storage& address) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    }
    return text;
}

int PortOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    return 0;
}

const char* Reason(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 431: return "Request Header Fields Too Large";
        case 501: return "Not Implemented";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

}  // namespace

// One accepted socket: the bytes received and not yet handed to the library, and the body
// accounting of the request in hand. The library reads the head and the body through it.
class GuardedHttpServer::Connection final : public httplib::Stream {
public:
    Connection(int sock, time_t readSeconds, time_t readMicroseconds, time_t writeSeconds, time_t writeMicroseconds)
        : sock_(sock),
          readMilliseconds_(static_cast<int>(readSeconds * 1000 + readMicroseconds / 1000)),
          writeMilliseconds_(static_cast<int>(writeSeconds * 1000 + writeMicroseconds / 1000)) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            remoteAddress_ = AddressText(address);
            remotePort_ = PortOf(address);
        }
        length = sizeof address;
        if (::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            localAddress_ = AddressText(address);
            localPort_ = PortOf(address);
        }
    }

    const std::string& RemoteAddress() const { return remoteAddress_; }

    // --- what the connection loop uses --------------------------------------------------------

    bool HasBuffered() const { return offset_ < buffer_.size(); }

    // Receives what is there, waiting at most `milliseconds`; false on a close, an error or
    // nothing arriving.
    bool Receive(int milliseconds) {
        if (!WaitFor(sock_, POLLIN, milliseconds)) return false;
        char chunk[16 * 1024];
        const auto got = ::recv(sock_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got <= 0) {
            if (got < 0 && (errno == EAGAIN || errno == EINTR)) return true;
            closedByPeer_ = true;
            return false;
        }
        if (offset_ > 0 && offset_ == buffer_.size()) {
            buffer_.clear();
            offset_ = 0;
        }
        buffer_.append(chunk, static_cast<std::size_t>(got));
        return true;
    }

    bool ClosedByPeer() const { return closedByPeer_; }

    std::string_view Buffered() const { return std::string_view(buffer_).substr(offset_); }

    // The head of the next request is the first `headLength` buffered bytes.
    void BeginRequest(std::size_t headLength, const RequestFraming& framing) {
        if (offset_ > 0) {
            buffer_.erase(0, offset_);
            offset_ = 0;
        }
        headLeft_ = headLength;
        framing_ = framing;
        bodyRead_ = 0;
        closeAfterReply = false;
    }

    // Whether the library has not read the whole body of the request in hand (a chunked body is
    // never known to be whole here).
    bool BodyUnread() const { return framing_.chunked || bodyRead_ < framing_.contentLength; }

    bool closeAfterReply = false;

    // Sends all of `bytes`; false when the peer does not take them in the write time-out.
    bool SendAll(const char* data, std::size_t size) {
        std::size_t sent = 0;
        while (sent < size) {
            if (!WaitFor(sock_, POLLOUT, writeMilliseconds_)) return false;
            const auto n = ::send(sock_, data + sent, size - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                return false;
            }
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Stops sending, then reads and drops what the peer still sends, for at most `seconds`
    // and until a pause, so that closing does not reset a connection with bytes in flight.
    void Linger(double seconds) {
        ::shutdown(sock_, SHUT_WR);
        const auto deadline = After(seconds);
        char scratch[16 * 1024];
        while (Clock::now() < deadline) {
            if (!WaitFor(sock_, POLLIN, MillisecondsUntil(deadline, kLingerIdle))) return;
            const auto got = ::recv(sock_, scratch, sizeof scratch, MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) return;
        }
    }

    // --- httplib::Stream ----------------------------------------------------------------------

    bool is_readable() const override { return HasBuffered() || WaitFor(sock_, POLLIN, readMilliseconds_); }

    bool is_writable() const override { return WaitFor(sock_, POLLOUT, writeMilliseconds_); }

    // Never past the body the head announced (none without a Content-Length): the library reads
    // a request body without a length up to the end of the connection, which would take the
    // requests after it as its body.
    ssize_t read(char* ptr, size_t size) override {
        if (!framing_.chunked) {
            const std::uint64_t left = headLeft_ + (framing_.contentLength - std::min(bodyRead_, framing_.contentLength));
            if (left == 0) return 0;
            size = static_cast<std::size_t>(std::min<std::uint64_t>(size, left));
        }
        std::size_t n = 0;
        if (HasBuffered()) {
            n = std::min(size, buffer_.size() - offset_);
            std::memcpy(ptr, buffer_.data() + offset_, n);
            offset_ += n;
        } else {
            if (!WaitFor(sock_, POLLIN, readMilliseconds_)) return -1;
            const auto got = ::recv(sock_, ptr, size, MSG_DONTWAIT);
            if (got < 0) return errno == EAGAIN || errno == EINTR ? 0 : -1;
            n = static_cast<std::size_t>(got);
        }
        const auto head = std::min(n, headLeft_);
        headLeft_ -= head;
        bodyRead_ += n - head;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char* ptr, size_t size) override {
        return SendAll(ptr, size) ? static_cast<ssize_t>(size) : -1;
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = remoteAddress_;
        port = remotePort_;
    }

    void get_local_ip_and_port(std::string& ip, int& port) const override {
        ip = localAddress_;
        port = localPort_;
    }

    socket_t socket() const override { return sock_; }

private:
    int sock_;
    int readMilliseconds_;
    int writeMilliseconds_;
    std::string remoteAddress_;
    int remotePort_ = 0;
    std::string localAddress_;
    int localPort_ = 0;
    std::string buffer_;
    std::size_t offset_ = 0;
    bool closedByPeer_ = false;
    std::size_t headLeft_ = 0;
    RequestFraming framing_;
    std::uint64_t bodyRead_ = 0;
};

namespace {

// The connection whose request this thread is handling, for the post-routing handler.
thread_local GuardedHttpServer::Connection* tCurrent = nullptr;

void SendRefusal(GuardedHttpServer::Connection& connection, int status, const std::string& message,
                 int retryAfterSeconds = 0) {
    const auto body = nlohmann::json{{"error", message}}.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string reply = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    reply += "Content-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n";
    if (retryAfterSeconds > 0) reply += "Retry-After: " + std::to_string(retryAfterSeconds) + "\r\n";
    reply += "Connection: close\r\n\r\n" + body;
    connection.SendAll(reply.data(), reply.size());
}

std::string Seconds(double seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", seconds);
    return text;
}

}  // namespace

GuardedHttpServer::GuardedHttpServer(ConnectionRules rules) : rules_(rules) {
    // Runs for every reply, after the library has chosen its keep-alive headers and before it
    // writes them.
    httplib::Server::set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
        if (beforeReply_) beforeReply_(req, res);
        auto* connection = tCurrent;
        if (!connection) return;
        if (connection->BodyUnread() || res.get_header_value("Connection") == "close") {
            res.headers.erase("Keep-Alive");
            res.headers.erase("Connection");
            res.set_header("Connection", "close");
            connection->closeAfterReply = true;
        }
    });
}

GuardedHttpServer& GuardedHttpServer::set_post_routing_handler(Handler handler) {
    beforeReply_ = std::move(handler);
    return *this;
}

bool GuardedHttpServer::Stopping() const { return svr_sock_ == INVALID_SOCKET; }

bool GuardedHttpServer::EnterAddress(const std::string& address) {
    std::lock_guard lock(addressMutex_);
    if (rules_.unbounded && rules_.unbounded(address)) return true;
    auto& count = addressCounts_[address];
    if (rules_.perAddress > 0 && count >= rules_.perAddress) {
        if (count == 0) addressCounts_.erase(address);
        return false;
    }
    ++count;
    return true;
}

void GuardedHttpServer::LeaveAddress(const std::string& address) {
    if (rules_.unbounded && rules_.unbounded(address)) return;
    std::lock_guard lock(addressMutex_);
    auto it = addressCounts_.find(address);
    if (it != addressCounts_.end() && --it->second <= 0) addressCounts_.erase(it);
}

bool GuardedHttpServer::process_and_close_socket(socket_t sock) {
    {
        Connection connection(sock, read_timeout_sec_, read_timeout_usec_, write_timeout_sec_, write_timeout_usec_);
        const auto address = connection.RemoteAddress();
        if (EnterAddress(address)) {
            Serve(connection);
            LeaveAddress(address);
        } else {
            SendRefusal(connection, 503,
                        "Too many connections from " + address + ": at most " + std::to_string(rules_.perAddress) +
                            " at a time.",
                        1);
            connection.Linger(std::min(rules_.lingerSeconds, 0.5));
        }
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return true;
}

void GuardedHttpServer::Serve(Connection& connection) {
    for (std::size_t count = keep_alive_max_count_; count > 0 && !Stopping(); --count) {
        // Between requests: the keep-alive time-out for the first byte of the next.
        if (!connection.HasBuffered()) {
            const auto idleUntil = After(static_cast<double>(keep_alive_timeout_sec_));
            bool arrived = false;
            while (!arrived && !Stopping() && Clock::now() < idleUntil) {
                arrived = connection.Receive(MillisecondsUntil(idleUntil, kSlice));
                if (connection.ClosedByPeer()) return;
            }
            if (!arrived) return;
        }
        // The head, whole, within its deadline.
        const auto headUntil = After(rules_.headSeconds);
        std::size_t headLength = 0;
        std::size_t scanned = 0;
        while (headLength == 0) {
            const auto bytes = connection.Buffered();
            const auto end = bytes.find("\r\n\r\n", scanned);
            if (end != std::string_view::npos) {
                headLength = end + 4;
            } else {
                scanned = bytes.size() < 3 ? 0 : bytes.size() - 3;
            }
            const auto seen = headLength ? headLength : bytes.size();
            if (seen > rules_.maxHeadBytes) {
                SendRefusal(connection, 431, "The request head is larger than " +
                                                 std::to_string(rules_.maxHeadBytes / 1024) + " KiB.");
                connection.Linger(rules_.lingerSeconds);
                return;
            }
            if (headLength) break;
            // A head that ends its lines in a bare LF never shows a CR LF CR LF: refused now.
            if (FindBareLineEnd(bytes)) {
                SendRefusal(connection, 400,
                            "The request head is malformed: a line ends in a bare LF or CR (lines end in CR LF).");
                connection.Linger(rules_.lingerSeconds);
                return;
            }
            if (Clock::now() >= headUntil) {
                SendRefusal(connection, 408, "The request head did not arrive within " + Seconds(rules_.headSeconds) + " s.");
                connection.Linger(std::min(rules_.lingerSeconds, 0.5));
                return;
            }
            if (Stopping()) return;
            connection.Receive(MillisecondsUntil(headUntil, kSlice));
            if (connection.ClosedByPeer()) return;
        }
        RequestFraming framing;
        if (auto refusal = CheckRequestHead(connection.Buffered().substr(0, headLength), framing)) {
            SendRefusal(connection, refusal->status, refusal->message);
            connection.Linger(rules_.lingerSeconds);
            return;
        }

        connection.BeginRequest(headLength, framing);
        // The library's own keep-alive count still ends the connection on its last request; a
        // chunked body is never known to have been read whole, so its connection ends with it.
        const bool lastRequest = count == 1 || framing.chunked;
        bool closedByClient = false;
        tCurrent = &connection;
        const bool written = process_request(connection, lastRequest, closedByClient, nullptr);
        tCurrent = nullptr;
        if (!written) return;
        if (connection.BodyUnread()) {
            connection.Linger(rules_.lingerSeconds);
            return;
        }
        if (closedByClient || lastRequest || connection.closeAfterReply) return;
    }
}

}  // namespace service
