// The network loop runs curl's own timers for it (curl asks for them after each call into the
// multi handle). Here one depends on them: "localhost" is 127.0.0.1 and ::1 to curl, which tries
// 127.0.0.1 first and the other address only when its happy-eyeballs timer (200 ms) fires. The
// IPv4 port does not answer (its accept queue is full, so the kernel drops further SYNs) and only
// the IPv6 one serves: without that timer the request would wait forever.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/web_request.hpp"
#include "net_fixture.hpp"

using namespace engine;

namespace {
class Socket {
public:
    explicit Socket(int family) : fd(::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket() {
        if (fd >= 0) ::close(fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd;
};

class CurlTimerTest : public NetTest {};

TEST_F(CurlTimerTest, ASilentFirstAddressGivesWayToTheNextOnCurlsTimer) {
    // 127.0.0.1: listening, never accepting, queue full.
    Socket stalled(AF_INET);
    sockaddr_in v4{};
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(stalled.fd, reinterpret_cast<sockaddr*>(&v4), sizeof v4), 0);
    ASSERT_EQ(::listen(stalled.fd, 0), 0);
    socklen_t length = sizeof v4;
    ::getsockname(stalled.fd, reinterpret_cast<sockaddr*>(&v4), &length);
    int port = ntohs(v4.sin_port);
    std::vector<std::unique_ptr<Socket>> fillers;
    for (int i = 0; i < 3; ++i) {
        fillers.push_back(std::make_unique<Socket>(AF_INET));
        ::fcntl(fillers.back()->fd, F_SETFL, O_NONBLOCK);
        ::connect(fillers.back()->fd, reinterpret_cast<sockaddr*>(&v4), sizeof v4);
    }
    pollfd last{fillers.back()->fd, POLLOUT, 0};
    if (::poll(&last, 1, 100) > 0) GTEST_SKIP() << "this kernel completes connections past a full backlog";

    // ::1, same port: answers one request.
    Socket served(AF_INET6);
    int only = 1;
    ::setsockopt(served.fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
    sockaddr_in6 v6{};
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    v6.sin6_port = htons(static_cast<std::uint16_t>(port));
    if (::bind(served.fd, reinterpret_cast<sockaddr*>(&v6), sizeof v6) != 0) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    ASSERT_EQ(::listen(served.fd, 8), 0);
    std::thread server([&] {
        pollfd waiting{served.fd, POLLIN, 0};
        if (::poll(&waiting, 1, 10000) <= 0) return;
        int client = ::accept(served.fd, nullptr, nullptr);
        if (client < 0) return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            auto got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        static const std::string reply =
            "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";
        ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
        ::close(client);
    });

    auto request = WebRequest::Get("http://localhost:" + std::to_string(port) + "/");
    auto task = request->SendWebRequest();
    bool finished =
        MainThread::RunUntil([&] { return task.IsCompleted(); }, std::chrono::seconds(10));
    if (!finished) request->Abort();
    server.join();
    ASSERT_TRUE(finished) << "the second address was never tried";
    EXPECT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    EXPECT_EQ(static_cast<DownloadHandlerBuffer*>(request->GetDownloadHandler())->Text(), "ok");
}
}  // namespace
