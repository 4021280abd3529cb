// `vellacor` against a service that accepts connections and never answers: requests give up after
// --timeout, and Ctrl-C ends any command at once with status 130.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <thread>
#include <vector>

#include "cli_fixture.hpp"

using namespace vellacor::cli::testing;

namespace {

// Accepts every connection and keeps it open without reading or writing.
class SilentServer {
public:
    // The zeroed address asks for port 0, so the kernel picks a free loopback port, and
    // getsockname then reads the chosen number back into the same struct. The accepting thread
    // starts last, when the listener and the port are already set.
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd waiting{listener_, POLLIN, 0};
                // The 20 ms limit brings the loop back to look at stop_ even when nobody connects;
                // a plain accept here would block and leave the destructor waiting in join.
                if (::poll(&waiting, 1, 20) <= 0) continue;
                const int client = ::accept(listener_, nullptr, nullptr);
                if (client >= 0) {
                    // Until the destructor has joined the thread, the list is touched by this
                    // thread alone and needs no lock. The counter is read by the test meanwhile,
                    // hence its atomic type.
                    clients_.push_back(client);
                    ++accepted_;
                }
            }
        });
    }
    ~SilentServer() {
        // The order matters: the thread has to be finished before the sockets are closed, or it
        // could still poll a closed listener or add to the list being walked.
        stop_ = true;
        thread_.join();
        for (int client : clients_) ::close(client);
        ::close(listener_);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int Accepted() const { return accepted_; }

    // Waits (bounded) until more than `count` connections were accepted.
    bool AwaitAccepted(int count) const {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (accepted_ <= count && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The count is read once more, so a connection that arrives right at the deadline still
        // counts as a success.
        return accepted_ > count;
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::vector<int> clients_;
    std::thread thread_;
};

}  // namespace

class CliHungServiceTest : public CliTest {
protected:
    SilentServer silent;
};

TEST_F(CliHungServiceTest, ARequestGivesUpAfterTheTimeout) {
    // The connection itself succeeds, so it is the missing answer that uses up the one second. A
    // request that failed gives status 1, while a refused argument, as with the zero timeout
    // below, gives 2.
    auto result = Run({"--service", silent.Url(), "--timeout", "1", "tip"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("vellacor tip: GET " + silent.Url() + "/api/v1/skybox/get-one-tip-unity failed: "),
              std::string::npos)
        << result.err;

    auto refused = Run({"--timeout", "0", "tip"});
    EXPECT_EQ(refused.status, 2) << refused.err;
}

TEST_F(CliHungServiceTest, CtrlCEndsEveryCommandAtOnceDuringAHungRequest) {
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"tip"}, std::vector<std::string>{"status", "7"},
          std::vector<std::string>{"history"}, std::vector<std::string>{"styles"}}) {
        SCOPED_TRACE(command.front());
        std::vector<std::string> arguments{"--service", silent.Url()};
        arguments.insert(arguments.end(), command.begin(), command.end());
        // Taken before the command starts, because the one server serves all four commands and its
        // count keeps growing. With 1 accepted earlier, the wait below ends at 2.
        const int before = silent.Accepted();
        auto child = Start(arguments);
        ASSERT_TRUE(silent.AwaitAccepted(before)) << "the command never connected";
        // Sent after the server has accepted the connection, so the signal meets a command that is
        // already talking to the service and not one still starting up.
        child->Signal(SIGINT);
        // 130 is the shell's convention of 128 plus the signal number, and SIGINT is 2.
        EXPECT_EQ(child->Wait(std::chrono::seconds(20)), 130) << child->Stderr();
        EXPECT_NE(child->Stderr().find("vellacor " + command.front() + ": cancelled"), std::string::npos)
            << child->Stderr();
    }
}
