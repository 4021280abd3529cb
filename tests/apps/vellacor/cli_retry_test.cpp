// `vellacor` against a service that fails for a while: reads are tried again (after 5xx, 429 with
// its Retry-After, a lost connection) for as long as --retry allows; a POST never is.

#include <gtest/gtest.h>

#include <atomic>

#include "cli_fixture.hpp"
#include "tests/support/scripted_server.hpp"

using namespace vellacor::cli::testing;

namespace {

support::ScriptedReply Tip() { return {200, R"({"tip":"<p>Try a sunset.</p>"})"}; }

}  // namespace

class CliRetryTest : public CliTest {
protected:
    // Not started here: each test that uses it passes its own handler to Start.
    support::ScriptedServer flaky;
};

TEST_F(CliRetryTest, ReadsAreTriedAgainUntilTheServiceAnswers) {
    // Atomic because the handler runs in the server while the test's own thread is waiting in Run.
    std::atomic<int> calls{0};
    flaky.Start([&](const support::ReceivedRequest&) -> support::ScriptedReply {
        // The value before the increment chooses the reply: request 0 gets 503, request 1 gets 429
        // with a wait of one second, and request 2 gets the tip.
        switch (calls++) {
            case 0: return {503, R"({"error":"warming up"})"};
            case 1: return {429, R"({"error":"slow down"})", "application/json", {{"Retry-After", "1"}}};
            default: return Tip();
        }
    });
    auto result = Run({"--service", flaky.BaseUrl(), "tip"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "<p>Try a sunset.</p>\n");
    const auto requests = flaky.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // Measured between the arrival of the 429's request and the next one. The 50 ms below the full
    // second allow for inexact timing.
    EXPECT_GE(requests[2].time - requests[1].time, std::chrono::milliseconds(950)) << "Retry-After was kept";
}

TEST_F(CliRetryTest, RetriesEndAfterTheirTimeAndRetryZeroTriesOnce) {
    flaky.Start([](const support::ReceivedRequest&) -> support::ScriptedReply { return {502, R"({"error":"down"})"}; });
    auto once = Run({"--service", flaky.BaseUrl(), "--retry", "0", "tip"});
    EXPECT_EQ(once.status, 1) << once.err;
    EXPECT_EQ(flaky.Requests().size(), 1u);
    EXPECT_NE(once.err.find("failed: 502 down"), std::string::npos) << once.err;

    // Reset starts a new list of requests along with the new handler, so the counts below belong
    // to the second run alone.
    flaky.Reset([](const support::ReceivedRequest&) -> support::ScriptedReply { return {502, R"({"error":"down"})"}; });
    auto bounded = Run({"--service", flaky.BaseUrl(), "--retry", "2", "tip"});
    EXPECT_EQ(bounded.status, 1) << bounded.err;
    // At least one retry must happen within the two seconds, and at most six requests shows that
    // the program pauses between tries instead of hammering the service.
    EXPECT_GE(flaky.Requests().size(), 2u);
    EXPECT_LE(flaky.Requests().size(), 6u);
}

TEST_F(CliRetryTest, AGenerationPostIsNeverSentTwice) {
    // The style menu comes from the real service; the generation request fails.
    const std::string menu = ServiceGet("/api/v1/skybox/menu?model_version=3").dump();
    flaky.Start([&menu](const support::ReceivedRequest& request) -> support::ScriptedReply {
        // The menu has to succeed, or the command would fail before it ever reached the POST that
        // is being counted.
        if (request.method == "GET" && request.path == "/api/v1/skybox/menu") return {200, menu};
        return {503, R"({"error":"busy"})"};
    });
    auto result = Run({"--service", flaky.BaseUrl(), "generate", "a lake", "--style", "101"});
    EXPECT_EQ(result.status, 1) << result.err;
    int posts = 0;
    // The comparison adds 1 for a POST and 0 for anything else, so repeated GETs do not disturb
    // the count.
    for (const auto& request : flaky.Requests()) posts += request.method == "POST";
    EXPECT_EQ(posts, 1);
}

TEST_F(CliRetryTest, AnAddressThatNeverAnsweredIsNotWaitedFor) {
    const auto start = std::chrono::steady_clock::now();
    // Nothing is expected to listen on port 1, so the connection is refused. Unlike the 503 and
    // 502 replies above, this does not come from a service that was there before.
    auto result = Run({"--service", "http://127.0.0.1:1", "tip"});
    EXPECT_EQ(result.status, 1) << result.err;
    // Refused at once and not retried for the default minute.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}
