/*
 * Plays scripted HTTP replies to clients over loopback sockets. One thread accepts connections and
 * starts a thread for each, which reads a request, records it, asks the script for a reply and
 * writes it out whole, in timed pieces or followed by filler. The mutex guards the request list,
 * while the stop flag and the byte counter are atomic. Polls last at most 20 ms, so the threads
 * soon notice the stop flag and the destructor can join them.
 */
#include "tests/support/hostile_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>

namespace support {
namespace {

constexpr auto kSendTimeout = std::chrono::seconds(30);

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trimmed(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t\r") - begin + 1);
}

}  // namespace

// The length is taken from the body before the body is moved away. Each line in moreHeaders has to
// end in CRLF, because Serve adds its own header straight after them.
HostileReply HostileReply::Json(std::string body, int status, const std::string& moreHeaders) {
    HostileReply reply;
    reply.head = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\nContent-Type: application/json\r\n" +
                 "Content-Length: " + std::to_string(body.size()) + "\r\n" + moreHeaders;
    reply.body = std::move(body);
    return reply;
}

HostileReply HostileReply::Redirect(const std::string& location, int status) {
    HostileReply reply = Json("{}", status, "Location: " + location + "\r\n");
    return reply;
}

HostileReply HostileReply::HugeLength(std::uint64_t announced, std::uint64_t sendAtMost) {
    HostileReply reply;
    reply.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                 std::to_string(announced) + "\r\n";
    // Opens a JSON string that is never closed, so the filler spaces land inside it and the
    // document stays incomplete however much is sent.
    reply.body = "{\"request\": \"";
    reply.fillTo = std::min(announced, sendAtMost);
    return reply;
}

HostileReply HostileReply::Trickle(std::string body, double bytesPerSecond) {
    HostileReply reply = Json(std::move(body));
    // Aims at about ten pieces a second, and one byte at a time below a rate of 10. A rate of 25
    // gives 2 bytes every 80 ms; a rate of 4 gives 1 byte every 250 ms. The rate has to be above
    // zero, as it is a divisor.
    reply.trickleBytes = bytesPerSecond >= 10 ? static_cast<std::size_t>(bytesPerSecond / 10) : 1;
    reply.every = std::chrono::milliseconds(
        static_cast<long long>(std::lround(1000.0 * static_cast<double>(reply.trickleBytes) / bytesPerSecond)));
    return reply;
}

HostileServer::HostileServer(Script script) : script_(std::move(script)) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, so the system picks a free one, which getsockname reads back below.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 64);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // Started last, because the thread uses the listening socket at once.
    acceptor_ = std::thread([this] { Accept(); });
}

HostileServer::~HostileServer() {
    {
        // Setting the flag under the mutex keeps a thread in Pause from missing the wake-up
        // between its check of the flag and its wait.
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    stopped_.notify_all();
    // The acceptor has to end first: after that no connection thread can be added while the list
    // is walked. The mutex is not held here, since those threads may still need it to finish.
    acceptor_.join();
    for (auto& connection : connections_) connection.join();
    ::close(listener_);
}

std::vector<HostileRequest> HostileServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

void HostileServer::Accept() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (::poll(&waiting, 1, 20) <= 0) continue;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        std::lock_guard lock(mutex_);
        connections_.emplace_back([this, client] {
            Serve(client);
            ::close(client);
        });
    }
}

// The wait gives back the flag's value, so a full pause returns true and a stop cuts it short with
// false.
bool HostileServer::Pause(std::chrono::milliseconds duration) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, duration, [this] { return stop_.load(); });
}

bool HostileServer::SendAll(int client, const char* data, std::size_t size) {
    const auto giveUp = std::chrono::steady_clock::now() + kSendTimeout;
    while (size > 0) {
        if (stop_ || std::chrono::steady_clock::now() > giveUp) return false;
        pollfd writable{client, POLLOUT, 0};
        if (::poll(&writable, 1, 20) <= 0) continue;
        if (writable.revents & (POLLERR | POLLHUP)) return false;
        // MSG_NOSIGNAL makes a client that has gone away show as a failed send; otherwise SIGPIPE
        // could end the whole test process. A send may take only part of the data, so the loop
        // moves on by what was written.
        const auto written = ::send(client, data, size, MSG_NOSIGNAL);
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void HostileServer::Serve(int client) {
    // The head, then as much body as its Content-Length says.
    std::string bytes;
    char buffer[4096];
    std::size_t headEnd = std::string::npos;
    std::size_t expected = std::string::npos;
    const auto giveUp = std::chrono::steady_clock::now() + kSendTimeout;
    // Until the blank line is found the wanted size is unknown and reading goes on; from then on
    // it is the head, its four end bytes and the announced body.
    while (!stop_ && std::chrono::steady_clock::now() < giveUp && (expected == std::string::npos || bytes.size() < expected)) {
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 20) <= 0) continue;
        const auto got = ::recv(client, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (headEnd == std::string::npos && (headEnd = bytes.find("\r\n\r\n")) != std::string::npos) {
            // Lowering the case keeps every offset, so the position also holds in the original
            // bytes. The searched text is 17 characters long, hence the 17 skipped. Without the
            // header the body counts as empty.
            const auto field = Lower(bytes.substr(0, headEnd)).find("\r\ncontent-length:");
            const std::size_t length = field == std::string::npos ? 0 : std::stoul(bytes.substr(field + 17));
            expected = headEnd + 4 + length;
        }
    }
    if (headEnd == std::string::npos) return;

    HostileRequest request;
    const std::string head = bytes.substr(0, headEnd);
    const auto firstLineEnd = head.find("\r\n");
    const std::string firstLine = head.substr(0, firstLineEnd);
    const auto space = firstLine.find(' ');
    request.method = firstLine.substr(0, space);
    request.target = firstLine.substr(space + 1, firstLine.rfind(' ') - space - 1);
    // Here at points to the CRLF before a header line, so each line starts at at + 2. The last
    // line has no CRLF after it, and npos then ends the loop. A repeated header keeps its last
    // value.
    for (std::size_t at = firstLineEnd; at != std::string::npos && at < head.size();) {
        const auto next = head.find("\r\n", at + 2);
        const std::string line = head.substr(at + 2, next == std::string::npos ? std::string::npos : next - at - 2);
        if (const auto colon = line.find(':'); colon != std::string::npos) {
            request.headers[Lower(line.substr(0, colon))] = Trimmed(line.substr(colon + 1));
        }
        at = next;
    }
    request.body = bytes.substr(headEnd + 4);
    {
        // Recorded before the script runs, so a client that has its reply can count on finding its
        // request in Requests().
        std::lock_guard lock(mutex_);
        requests_.push_back(request);
    }

    // Called without the mutex and from each connection's own thread, so a script with shared
    // state has to guard it itself.
    const HostileReply reply = script_(request);
    const std::string replyHead = reply.head + "Connection: close\r\n\r\n";
    if (!SendAll(client, replyHead.data(), replyHead.size())) return;
    const std::size_t step = reply.trickleBytes > 0 ? reply.trickleBytes : std::max<std::size_t>(reply.body.size(), 1);
    for (std::size_t at = 0; at < reply.body.size(); at += step) {
        // The first piece goes out at once; pauses fall only between pieces.
        if (at > 0 && reply.every.count() > 0 && !Pause(reply.every)) return;
        const std::size_t size = std::min(step, reply.body.size() - at);
        if (!SendAll(client, reply.body.data() + at, size)) return;
        sent_ += size;
    }
    static const std::string filler(64 * 1024, ' ');
    // The body counts towards fillTo: with 1000 and the 13 bytes HugeLength starts with, 987
    // spaces follow. A fillTo of zero sends none.
    for (std::uint64_t total = reply.body.size(); total < reply.fillTo;) {
        const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(filler.size(), reply.fillTo - total));
        if (!SendAll(client, filler.data(), size)) return;
        total += size;
        sent_ += size;
    }
    ::shutdown(client, SHUT_WR);
}

}  // namespace support
