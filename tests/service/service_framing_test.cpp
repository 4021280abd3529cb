// How the service reads requests off a connection: a request it refuses before reading its
// body never leaves that body to be read as the next request; heads framed so that two readers
// could disagree are refused; a head must arrive whole in time; one address holds a bounded
// number of connections. Raw bytes on sockets, as a hostile client or a sharing proxy sends them.

#include <thread>

#include "tests/service/raw_http_client.hpp"
#include "tests/service/service_fixture.hpp"

namespace service::testing {
namespace {

constexpr int kRateLimit = 5;

// A whole generation request of `key` with `prompt`, as one more request on a connection.
std::string GenerationRequest(const std::string& key, const std::string& prompt) {
    const std::string body = "prompt=" + prompt;
    return "POST /api/v1/skybox HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-key: " + key +
           "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\n\r\n" + body;
}

class FramingTest : public ServiceTest {
protected:
    ServiceOptions Options() override {
        auto options = ServiceTest::Options();
        options.rateLimit = kRateLimit;
        return options;
    }

    // How many skyboxes of `key` have `word` in their prompt.
    int CountPrompts(const std::string& word, const std::string& key = kKey) {
        auto history = Json(Get("/api/v1/imagine/myRequests" + Query({{"query", word}}), key));
        return history.is_object() ? history["totalCount"].get<int>() : -1;
    }

    // A fresh rate-limit window for every key.
    void NextMinute() { service_->AdvanceTime(61); }
};

TEST_F(FramingTest, ARequestRefusedBeforeItsBodyIsReadEndsItsConnection) {
    struct Case {
        const char* name;
        const char* method;
        const char* path;
        const char* key;
        std::size_t contentLength;  // announced; the body is the smuggled request, padded to it
        int status;
    } cases[] = {
        {"unknown key", "POST", "/api/v1/skybox", "no-such-key", 0, 403},
        {"rate limit spent", "POST", "/api/v1/skybox", kOtherKey, 0, 429},
        {"past the route's limit", "POST", "/api/v1/skybox/export", kOtherKey, 100 * 1024, 413},
        {"past the service's limit", "POST", "/api/v1/skybox", kOtherKey, 40u * 1024 * 1024, 413},
        {"a POST to no route", "POST", "/api/v1/nowhere", kOtherKey, 0, 404},
        {"a DELETE with a body", "DELETE", "/api/v1/imagine/deleteImagine/1", kOtherKey, 0, 413},
    };
    int row = 0;
    for (const auto& c : cases) {
        for (const bool laterSegment : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (laterSegment ? ", body in a later segment" : ", body with the head"));
            NextMinute();
            if (c.status == 429) {
                for (int i = 0; i < kRateLimit; ++i) Get("/api/v1/skybox/menu", c.key);
            }
            const std::string word = "smuggled" + std::to_string(++row);
            std::string body = GenerationRequest(kKey, word);
            if (c.contentLength > body.size() && c.contentLength < 1024 * 1024) body.resize(c.contentLength, ' ');
            const std::size_t announced = std::max(c.contentLength, body.size());
            const std::string head = std::string(c.method) + " " + c.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-key: " +
                                     c.key + "\r\nContent-Type: application/json\r\nContent-Length: " +
                                     std::to_string(announced) + "\r\n\r\n";
            RawHttpClient raw(service_->Port());
            ASSERT_TRUE(raw.Connected());
            std::optional<RawReply> reply;
            if (laterSegment) {
                raw.Send(head);
                // The service may answer at once or wait for the body: both are fine here.
                if (raw.WaitReadable(2)) reply = raw.ReadReply();
                raw.Send(body);
            } else {
                raw.Send(head + body);
            }
            if (!reply) reply = raw.ReadReply();
            ASSERT_TRUE(reply) << "no reply";
            EXPECT_EQ(reply->status, c.status) << reply->head << reply->body;
            EXPECT_TRUE(reply->HasHeader("Connection: close")) << reply->head;
            const auto rest = raw.ReadToEnd();
            ASSERT_TRUE(rest) << "the connection stayed open";
            EXPECT_EQ(*rest, "") << "a second answer: the body was read as a request";
            EXPECT_EQ(CountPrompts(word), 0) << "the smuggled request was served";
            EXPECT_EQ(Client().Get("/api/v1/skybox/menu", Auth())->status, 200);
        }
    }
}

TEST_F(FramingTest, HeadsThatTwoReadersCouldReadDifferentlyAreRefused) {
    const std::string form = "prompt=framed";
    auto post = [&](const std::string& headers, const std::string& body) {
        return "POST /api/v1/skybox HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-key: " + std::string(kKey) +
               "\r\nContent-Type: application/x-www-form-urlencoded\r\n" + headers + "\r\n" + body;
    };
    const std::string length = "Content-Length: " + std::to_string(form.size()) + "\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;
        const char* error;  // a part of the refusal's text
    } cases[] = {
        {"two different Content-Lengths", post(length + "Content-Length: 1\r\n", form), 400, "disagree"},
        {"a Content-Length that is not a number", post("Content-Length: 13abc\r\n", form), 400, "not a number"},
        {"a negative Content-Length", post("Content-Length: -1\r\n", form), 400, "not a number"},
        {"a header line ending in a bare LF", post("X-Note: a\n" + length, form), 400, "bare LF"},
        {"a whole head of bare LFs", "POST /api/v1/skybox HTTP/1.1\nHost: x\n\n", 400, "bare LF"},
        {"a bare CR inside a value", post("X-Note: a\rb\r\n" + length, form), 400, "bare LF or CR"},
        {"a NUL in a header value", post(std::string("X-Note: a\0b\r\n", 13) + length, form), 400, "control character"},
        {"a NUL decoded from %00", post("X-Note: a%00b\r\n" + length, form), 400, "holds a NUL"},
        {"a folded header line", post(length + " folded\r\n", form), 400, "folded"},
        {"a space before the colon", post("Content-Length : 13\r\n", form), 400, "not a token"},
        {"a line without a colon", post("Nonsense\r\n" + length, form), 400, "no colon"},
        {"Content-Length beside Transfer-Encoding",
         post(length + "Transfer-Encoding: chunked\r\n", "d\r\nprompt=framed\r\n0\r\n\r\n"), 400, "both"},
        {"a transfer coding the service does not speak", post("Transfer-Encoding: gzip, chunked\r\n", ""), 501,
         "not supported"},
        {"a control character in the request line", "GET /api/v1/skybox/menu\x01 HTTP/1.1\r\n\r\n", 400,
         "control character"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RawHttpClient raw(service_->Port());
        ASSERT_TRUE(raw.Connected());
        raw.Send(c.request);
        const auto reply = raw.ReadReply();
        ASSERT_TRUE(reply) << "no reply";
        EXPECT_EQ(reply->status, c.status) << reply->body;
        EXPECT_NE(reply->body.find(c.error), std::string::npos) << reply->body;
        EXPECT_TRUE(reply->HasHeader("Connection: close")) << reply->head;
        const auto rest = raw.ReadToEnd();
        ASSERT_TRUE(rest) << "the connection stayed open";
        EXPECT_EQ(*rest, "");
    }
    EXPECT_EQ(CountPrompts("framed"), 0);

    // Control: the same Content-Length twice says one thing, and is served.
    RawHttpClient raw(service_->Port());
    raw.Send(post(length + length, form));
    const auto reply = raw.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 200) << reply->body;
    EXPECT_EQ(CountPrompts("framed"), 1);
}

TEST_F(FramingTest, PipelinedRequestsAreEachAnsweredOnce) {
    // A POST without a length has no body: the request after it is not read as one.
    RawHttpClient raw(service_->Port());
    raw.Send("POST /api/v1/skybox/export HTTP/1.1\r\nHost: x\r\nx-api-key: " + std::string(kKey) + "\r\n\r\n" +
             GenerationRequest(kKey, "pipelined") + "GET /api/v1/skybox/menu HTTP/1.1\r\nHost: x\r\nx-api-key: " +
             kKey + "\r\n\r\n");
    const int statuses[] = {400, 200, 200};
    for (int status : statuses) {
        const auto reply = raw.ReadReply();
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->status, status) << reply->body;
    }
    EXPECT_EQ(CountPrompts("pipelined"), 1);
}

class HeadDeadlineTest : public ServiceTest {
protected:
    ServiceOptions Options() override {
        auto options = ServiceTest::Options();
        options.requestHeadSeconds = 1;
        return options;
    }
};

TEST_F(HeadDeadlineTest, AHeadTrickledPastItsDeadlineIsCutOff) {
    RawHttpClient raw(service_->Port());
    const std::string head = "GET /api/v1/skybox/menu HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: ";
    // A byte every 50 ms is well within any per-read time-out; the head never ends.
    std::size_t sent = 0;
    for (int i = 0; i < 2000 && !raw.WaitReadable(0.05); ++i) {
        raw.Send(std::string(1, sent < head.size() ? head[sent] : 'a'));
        ++sent;
    }
    const auto reply = raw.ReadReply(5);
    ASSERT_TRUE(reply) << "the slow head was not cut off";
    EXPECT_EQ(reply->status, 408);
    EXPECT_EQ(nlohmann::json::parse(reply->body)["error"], "The request head did not arrive within 1 s.");
    EXPECT_TRUE(raw.ReadToEnd());
}

class AddressBoundTest : public ServiceTest {
protected:
    static constexpr int kPerAddress = 4;
    ServiceOptions Options() override {
        auto options = ServiceTest::Options();
        options.connectionsPerAddress = kPerAddress;
        options.requestHeadSeconds = 600;  // the held heads outlast the test
        return options;
    }
};

TEST_F(AddressBoundTest, OneAddressHoldsABoundedNumberOfConnections) {
    // Connections the service has begun serving (each was answered once), held open by a head
    // that is never finished: the address holds its bound.
    std::vector<std::unique_ptr<RawHttpClient>> held;
    const std::string menu = "GET /api/v1/skybox/menu HTTP/1.1\r\nHost: x\r\nx-api-key: " + std::string(kKey) + "\r\n\r\n";
    auto hold = [&] {
        auto raw = std::make_unique<RawHttpClient>(service_->Port());
        raw->Send(menu + "GET /api/v1/sky");
        const auto reply = raw->ReadReply();
        held.push_back(std::move(raw));
        return reply && reply->status == 200;
    };
    for (int i = 0; i < kPerAddress; ++i) ASSERT_TRUE(hold()) << i;

    RawHttpClient refused(service_->Port());
    refused.Send(menu);
    const auto reply = refused.ReadReply();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->status, 503);
    EXPECT_TRUE(reply->HasHeader("Retry-After: 1")) << reply->head;
    EXPECT_EQ(nlohmann::json::parse(reply->body)["error"], "Too many connections from 127.0.0.1: at most 4 at a time.");

    // Another address is served meanwhile.
    RawHttpClient other(service_->Port(), "127.0.0.2");
    other.Send(menu);
    const auto otherReply = other.ReadReply();
    ASSERT_TRUE(otherReply);
    EXPECT_EQ(otherReply->status, 200);

    // Once the held connections are closed, the address may connect again.
    held.clear();
    bool served = false;
    for (int attempt = 0; attempt < 300 && !served; ++attempt) {
        auto result = Client().Get("/api/v1/skybox/menu", Auth());
        served = result && result->status == 200;
        if (!served) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_TRUE(served);
}

}  // namespace
}  // namespace service::testing
