/*
 * Accepts connections one at a time on a background thread: it reads a request, stores it, sends
 * the reply bytes unchanged and closes. The socket is listening and the port known before the
 * constructor returns, so a client can connect straight away. The stored request is shared with
 * the test under a mutex, and destruction joins the thread before closing the listener it polls.
 */
#pragma once
// A one-shot TCP server on loopback that answers each connection with fixed bytes and then
// closes it: for replies no well-behaved HTTP server sends (a body cut short).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace support {

class RawServer {
public:
    explicit RawServer(std::string reply) : reply_(std::move(reply)) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 8);
        // The bind left the port at 0, so the kernel chose one; this reads it back.
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~RawServer() {
        stop_ = true;
        thread_.join();
        ::close(listener_);
    }
    // The bytes of the last request received (head and, by its Content-Length, body).
    std::string LastRequest() {
        std::lock_guard lock(mutex_);
        return lastRequest_;
    }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    int port = 0;

private:
    void Serve() {
        while (!stop_) {
            pollfd waiting{listener_, POLLIN, 0};
            // The 20 ms limit lets the loop notice stop_ while no client comes, so an idle server
            // is destroyed within about that time.
            if (::poll(&waiting, 1, 20) <= 0) continue;
            int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            // npos means the end of the head has not been seen, so the length of the request is
            // still unknown.
            std::size_t expected = std::string::npos;
            while (expected == std::string::npos || request.size() < expected) {
                auto got = ::recv(client, buffer, sizeof buffer, 0);
                // A client that closes early ends the request; what has arrived is still stored
                // and answered.
                if (got <= 0) break;
                request.append(buffer, static_cast<std::size_t>(got));
                auto end = request.find("\r\n\r\n");
                if (expected == std::string::npos && end != std::string::npos) {
                    auto field = request.find("Content-Length: ");
                    // The field name and its space take 16 characters. With the blank line found
                    // at offset 60 and a length of 5, expected is 60 + 4 + 5 = 69. Without the
                    // field, the request ends with its head.
                    std::size_t length =
                        field != std::string::npos && field < end ? std::stoul(request.substr(field + 16)) : 0;
                    expected = end + 4 + length;
                }
            }
            {
                // Stored before the reply goes out, so a client that has its answer finds its own
                // request in LastRequest.
                std::lock_guard lock(mutex_);
                lastRequest_ = request;
            }
            ::send(client, reply_.data(), reply_.size(), MSG_NOSIGNAL);
            ::close(client);
        }
    }

    std::string reply_;
    std::mutex mutex_;
    std::string lastRequest_;
    int listener_ = -1;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// A loopback port on which nothing listens (bound once, then released).
inline int FreeLoopbackPort() {
    // Binding to port 0 makes the kernel pick a free port; the socket never listens.
    int probe = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    return ntohs(address.sin_port);
}

}  // namespace support
