// The transport against a service that lies or stalls: a reply past its cap fails at once (before
// any byte is kept when its length says so) and is not asked for again, the key never follows a
// redirect to another origin, and a reply trickled so slowly that it is never idle still ends.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/render/texture_2d.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/client/rest_limits.hpp"
#include "sdk/client/retry_policy.hpp"
#include "tests/sdk/client/client_fixture.hpp"
#include "tests/support/hostile_server.hpp"

namespace vellacor {
namespace {

using support::HostileReply;
using support::HostileServer;

// Points the client's transport at a server whose handler returns oversized, redirecting or slowly
// dripping replies, then checks what the caller receives and which requests the server counted.
// The size and time limits and the retry policy are static settings, so a test that needs its own
// sets them before its request and the fixture puts the defaults back afterwards. Servers are
// local to a test or a loop pass, which keeps the request counts of different cases apart.
class HostileReplyTest : public testing::ClientTest {
protected:
    // Without these resets a 64 KiB cap or a one second limit would carry over into whichever test
    // runs next in the same process.
    void TearDown() override {
        RestLimits::Set({});
        RetryPolicy::Set({});
        testing::ClientTest::TearDown();
    }

    // A reply of `size` bytes that announces no length: it ends when the server closes.
    static HostileReply Unannounced(std::size_t size) {
        HostileReply reply;
        // With no Content-Length here, the client cannot refuse the reply from its head and has to
        // count bytes as they arrive.
        reply.head = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        reply.body = std::string(size, ' ');
        return reply;
    }
};

TEST_F(HostileReplyTest, AReplyPastItsCapFailsAndIsNotAskedForAgain) {
    struct Case {
        const char* name;
        HostileReply reply;
        RestLimits limits;
        std::string cap;
    };
    RestLimits small;
    // 65,536 bytes: the second case below announces 65,537, a single byte too many, and the third
    // sends 1,048,576 without saying so.
    small.maxReplyBytes = 64 << 10;
    // The first case keeps the default limits, so it also pins the default reply cap at 16 MiB.
    const Case cases[] = {
        {"10 GiB announced", HostileReply::HugeLength(10ull << 30), RestLimits{}, "16 MiB"},
        {"announced just past a cap", HostileReply::HugeLength((64 << 10) + 1), small, "64 KiB"},
        {"no length, more than the cap", Unannounced(1 << 20), small, "64 KiB"},
    };
    for (const auto& c : cases) {
        RestLimits::Set(c.limits);
        // Retries on: a reply refused for its size would be as large again.
        RetryPolicy policy;
        // Twenty seconds with a first delay of 10 ms leaves ample room for a second attempt, so
        // the single request counted below is due to the refusal and not to a policy that ran out.
        policy.totalSeconds = 20;
        policy.firstDelaySeconds = 0.01;
        RetryPolicy::Set(policy);
        HostileServer server([&](const support::HostileRequest&) { return c.reply; });
        const RestResponse response = Await(Rest::GetAsync(server.Url("/api/v1/skybox/menu")));
        EXPECT_FALSE(response.Successful()) << c.name;
        EXPECT_TRUE(response.BodyTooLarge()) << c.name;
        EXPECT_NE(response.Error().value_or("").find("larger than " + c.cap), std::string::npos)
            << c.name << ": " << response.Error().value_or("");
        // Bytes up to the cap may be kept, since a reply of unknown length has to be read before
        // it proves too long; missing data counts as zero bytes.
        EXPECT_LE(response.Data().value_or(std::vector<std::uint8_t>{}).size(), c.limits.maxReplyBytes) << c.name;
        EXPECT_EQ(server.Requests().size(), 1u) << c.name;
    }
}

TEST_F(HostileReplyTest, DownloadsPastTheirCeilingFailAndLeaveNoFile) {
    // The loop makes both a file download and a picture download, so both ceilings come down to
    // 65,536 bytes.
    RestLimits limits;
    limits.maxPictureBytes = 64 << 10;
    limits.maxFileBytes = 64 << 10;
    RestLimits::Set(limits);
    for (const bool announced : {true, false}) {
        HostileServer server([&](const support::HostileRequest&) {
            return announced ? HostileReply::HugeLength(10ull << 30) : Unannounced(1 << 20);
        });
        // Each pass has its own file name, so a file left by the first could not be mistaken for
        // one left by the second.
        const auto destination = temp.Path() / (announced ? "announced.zip" : "unannounced.zip");
        EXPECT_THROW(Await(Rest::DownloadFileAsync(server.Url("/files/big.zip"), {}, destination.string())),
                     RestException)
            << announced;
        EXPECT_FALSE(std::filesystem::exists(destination)) << announced;
        // A missing destination is not enough: received bytes could still lie beside it under a
        // temporary name.
        for (const auto& entry : std::filesystem::directory_iterator(temp.Path())) {
            EXPECT_EQ(entry.path().string().find(".partial"), std::string::npos) << entry.path();
        }
        try {
            Await(Rest::DownloadTextureAsync(server.Url("/files/big.jpg")));
            // ADD_FAILURE does not leave the test, so the cache is still checked after a picture
            // was wrongly accepted.
            ADD_FAILURE() << "a picture past its cap was taken";
        } catch (const RestException& error) {
            EXPECT_NE(std::string(error.what()).find("larger than 64 KiB"), std::string::npos) << error.what();
        }
        std::string cached;
        EXPECT_FALSE(Rest::TryGetDownloadCacheItem("big.jpg", cached)) << announced;
    }
}

TEST_F(HostileReplyTest, TheKeyGoesOnlyToTheOriginItWasGivenFor) {
    HostileServer elsewhere([](const support::HostileRequest&) { return HostileReply::Json("{}"); });
    // The handler needs the service's own address, which is known only once the server exists. It
    // therefore captures this string by reference, and the string must be filled before "/here" is
    // requested.
    std::string self;
    HostileServer service([&](const support::HostileRequest& request) {
        if (request.target == "/away") return HostileReply::Redirect(elsewhere.Url("/landed"));
        if (request.target == "/here") return HostileReply::Redirect(self + "/landed", 307);
        return HostileReply::Json("{}");
    });
    self = service.BaseUrl();
    const StringMap headers{{"User-Agent", "com.vellacor.sdk"}, {"x-api-key", "the-key"}};

    ASSERT_TRUE(Await(Rest::GetAsync(service.Url("/away"), headers)).Successful());
    // Stops the test if nothing landed, as the lines below index the first request.
    ASSERT_EQ(elsewhere.Requests().size(), 1u);
    EXPECT_FALSE(elsewhere.Requests()[0].HasHeader("x-api-key"));
    // The other header must still arrive, which shows that the key alone was held back and not the
    // caller's whole set.
    EXPECT_EQ(elsewhere.Requests()[0].Header("user-agent"), "com.vellacor.sdk");

    ASSERT_TRUE(Await(Rest::GetAsync(service.Url("/here"), headers)).Successful());
    const auto requests = service.Requests();
    ASSERT_EQ(requests.back().target, "/landed");
    EXPECT_EQ(requests.back().Header("x-api-key"), "the-key");
}

TEST_F(HostileReplyTest, AReplyTrickledBelowAnyIdleTimeEndsAtTheRequestsWholeTime) {
    RestLimits limits;
    limits.replySeconds = 1;
    RestLimits::Set(limits);
    // 2.5 bytes a second: about 80 s for the whole body, never idle for a second.
    HostileServer server([](const support::HostileRequest&) {
        // 13 characters before the dots, 180 dots and 2 after them make 195 bytes: 78 seconds at
        // this rate, with one byte every 0.4 seconds.
        return HostileReply::Trickle("{\"padding\": \"" + std::string(180, '.') + "\"}", 2.5);
    });
    // The 60 second wait is shorter than the 78 seconds the body needs, so the test cannot pass by
    // letting the reply run to its end.
    const RestResponse response = Await(Rest::GetAsync(server.Url("/api/v1/skybox/menu")), std::chrono::seconds(60));
    EXPECT_FALSE(response.Successful());
    EXPECT_NE(response.Error().value_or("").find("timed out"), std::string::npos) << response.Error().value_or("");
}

}  // namespace
}  // namespace vellacor
