// A request aborted right after it was sent must leave the loop able to run the next one, however
// far the aborted one got: not yet polled, connecting, on a kept-alive connection, or with its
// handle going back to the pool for the next request. The abort comes as code on the main thread
// calls it (inline) or as a cancellation callback does (posted to the main thread), and the next
// request is sent before or after that posted abort has run.

#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <ostream>
#include <memory>
#include <string>
#include <vector>

#include "engine/async/main_thread.hpp"
#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/web_request.hpp"
#include "net_fixture.hpp"

using namespace engine;

namespace {
enum class Warmup {
    None,          // the loop's first request: nothing polled, no connection, no pooled handle
    KeptAlive,     // a request finished before: its connection idles in curl's cache
};
enum class AbortWay {
    Inline,              // Abort() right after SendWebRequest(), on the main thread
    PostedThenSend,      // posted (a token callback); the next request is sent before it runs
    PostedSendAfter,     // posted; the next request is sent once it has run
    InlineAfterPoll,     // one poll of the loop first: the connection is being set up
};

struct Case {
    const char* name;
    Warmup warmup;
    AbortWay way;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// This machine's name when it names only loopback addresses (curl looks it up on its resolver
// thread, unlike an address or "localhost"); empty otherwise.
std::string LoopbackHostName() {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return {};
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &found) != 0) return {};
    bool loopback = found != nullptr;
    for (addrinfo* at = found; at; at = at->ai_next) {
        if (at->ai_family == AF_INET) {
            auto* v4 = reinterpret_cast<sockaddr_in*>(at->ai_addr);
            loopback = loopback && (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
        } else {
            loopback = false;  // the test server listens on 127.0.0.1 only
        }
    }
    ::freeaddrinfo(found);
    return loopback ? std::string(name) : std::string();
}

class AbortThenSendTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        server.server.Get("/n", [this](const httplib::Request&, httplib::Response& res) {
            ++served;
            res.set_content("n", "text/plain");
        });
        server.Start();
    }

    // A new main loop: no connection in curl's cache, no easy handle in the pool.
    void FreshLoop() { Restart(); }

    // Runs `task` to its end within a bound; false on a time-out.
    static bool Finish(const Task<void>& task) {
        return MainThread::RunUntil([&] { return task.IsCompleted(); }, std::chrono::seconds(10));
    }

    // One abort and the requests after it (below).
    void Round(const Case& c);

    TestServer server;
    std::atomic<int> served{0};
};

class AbortThenSendCases : public AbortThenSendTest, public ::testing::WithParamInterface<Case> {};

// Whether the fault shows depends on which descriptor numbers the test server's thread takes for
// the connections it accepts meanwhile, so each case runs a few rounds, each on a fresh loop.
constexpr int kRounds = 6;

TEST_P(AbortThenSendCases, TheNextRequestCompletes) {
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) FreshLoop();
        Round(GetParam());
    }
}

void AbortThenSendTest::Round(const Case& c) {
    if (c.warmup == Warmup::KeptAlive) {
        auto warm = WebRequest::Get(server.Url("/n"));
        Run(*warm);
        ASSERT_EQ(warm->Result(), WebRequestResult::Success) << warm->Error();
    }

    auto aborted = WebRequest::Get(server.Url("/n"));
    auto abortedTask = aborted->SendWebRequest();
    std::unique_ptr<WebRequest> next;
    Task<void> nextTask;
    auto sendNext = [&] {
        next = WebRequest::Get(server.Url("/n"));
        nextTask = next->SendWebRequest();
    };
    switch (c.way) {
        case AbortWay::Inline:
            aborted->Abort();
            sendNext();
            break;
        case AbortWay::PostedThenSend:
            MainThread::Post([&] { aborted->Abort(); });
            sendNext();
            break;
        case AbortWay::PostedSendAfter: {
            bool ran = false;
            MainThread::Post([&] {
                aborted->Abort();
                ran = true;
            });
            ASSERT_TRUE(MainThread::RunUntil([&] { return ran; }, std::chrono::seconds(10)));
            sendNext();
            break;
        }
        case AbortWay::InlineAfterPoll:
            io->poll_one();
            aborted->Abort();
            sendNext();
            break;
    }

    ASSERT_TRUE(Finish(abortedTask)) << "the aborted request never completed";
    // An abort that came after the request had already finished changes nothing.
    if (aborted->Result() != WebRequestResult::Success) {
        EXPECT_EQ(aborted->Result(), WebRequestResult::ConnectionError);
        EXPECT_EQ(aborted->Error(), "Request aborted");
    }
    ASSERT_TRUE(Finish(nextTask)) << "the request after the aborted one never completed";
    EXPECT_EQ(next->Result(), WebRequestResult::Success) << next->Error();
    EXPECT_EQ(static_cast<DownloadHandlerBuffer*>(next->GetDownloadHandler())->Text(), "n");

    // And the loop goes on: a third request, on whatever handle and connection are left.
    auto third = WebRequest::Get(server.Url("/n"));
    Run(*third);
    EXPECT_EQ(third->Result(), WebRequestResult::Success) << third->Error();
}

const Case kCases[] = {
    {"FirstRequestAbortedInline", Warmup::None, AbortWay::Inline},
    {"FirstRequestAbortedByAPostBeforeTheNextIsSent", Warmup::None, AbortWay::PostedThenSend},
    {"FirstRequestAbortedByAPostThenTheNextSent", Warmup::None, AbortWay::PostedSendAfter},
    {"FirstRequestAbortedWhileConnecting", Warmup::None, AbortWay::InlineAfterPoll},
    {"KeptAliveRequestAbortedInline", Warmup::KeptAlive, AbortWay::Inline},
    {"KeptAliveRequestAbortedByAPostBeforeTheNextIsSent", Warmup::KeptAlive,
     AbortWay::PostedThenSend},
    {"KeptAliveRequestAbortedByAPostThenTheNextSent", Warmup::KeptAlive, AbortWay::PostedSendAfter},
    {"KeptAliveRequestAbortedAfterAPoll", Warmup::KeptAlive, AbortWay::InlineAfterPoll},
};

INSTANTIATE_TEST_SUITE_P(Abort, AbortThenSendCases, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Several aborted requests in a row, each handing its handle back to the pool, and then requests
// that take those handles again.
TEST_F(AbortThenSendTest, PooledHandlesOfAbortedRequestsServeTheNextOnes) {
    for (int round = 0; round < kRounds && !HasFailure(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        if (round > 0) FreshLoop();
        std::vector<std::unique_ptr<WebRequest>> aborted;
        std::vector<Task<void>> abortedTasks;
        for (int i = 0; i < 4; ++i) {
            aborted.push_back(WebRequest::Get(server.Url("/n")));
            abortedTasks.push_back(aborted.back()->SendWebRequest());
            aborted.back()->Abort();
        }
        for (auto& task : abortedTasks) ASSERT_TRUE(Finish(task));
        for (int i = 0; i < 4; ++i) {
            auto request = WebRequest::Get(server.Url("/n"));
            Run(*request);
            EXPECT_EQ(request->Result(), WebRequestResult::Success) << i << ": " << request->Error();
        }
    }
}

// The aborted request's socket goes away while it connects; the next request looks up a name,
// and the resolver's own socket may get the same descriptor number.
TEST_F(AbortThenSendTest, ARequestThatResolvesANameAfterAnAbortedOneCompletes) {
    std::string host = LoopbackHostName();
    if (host.empty()) GTEST_SKIP() << "this machine's name does not resolve to loopback only";
    auto aborted = WebRequest::Get(server.Url("/n"));
    auto abortedTask = aborted->SendWebRequest();
    aborted->Abort();
    ASSERT_TRUE(Finish(abortedTask));
    auto request = WebRequest::Get("http://" + host + ":" + std::to_string(server.Port()) + "/n");
    auto task = request->SendWebRequest();
    ASSERT_TRUE(Finish(task)) << "the request to " << host << " never completed";
    EXPECT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
}
}  // namespace
