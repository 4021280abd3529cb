// How the service meets bodies, ports and connections that are out of the ordinary: each
// refusal says what is true, and nothing a client does holds up the others.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "service/request_body.hpp"
#include "service/service_store.hpp"
#include "tests/service/service_fixture.hpp"

namespace service::testing {
namespace {

using LimitsTest = ServiceTest;

// Without a bound per client address: every connection of these tests comes from 127.0.0.1.
class UnboundedAddressTest : public ServiceTest {
protected:
    ServiceOptions Options() override {
        auto options = ServiceTest::Options();
        options.connectionsPerAddress = 0;
        return options;
    }
};

TEST_F(LimitsTest, LongFormsAreReadWholeUpToTheRealLimit) {
    // Well past the HTTP library's 8 KiB form limit: an ignored field of 40 KB.
    auto result = PostForm({{"prompt", "lake at dawn"}, {"webhook_url", std::string(40000, 'w')}});
    // PostForm returns a result that converts to false when no reply arrived, so this must stop
    // the test before result is dereferenced.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200) << result->body;
    // The reply echoes the prompt, so this shows that the field before the oversized one was read
    // correctly, not merely that the request was accepted.
    EXPECT_EQ(Json(result)["prompt"], "lake at dawn");
}

TEST_F(LimitsTest, SmallJsonRoutesRefuseLargeBodiesNamingTheirLimit) {
    // The body is valid JSON with both members the route needs. Its 71,680 filler characters
    // exceed 65,536 bytes, so size is the only ground for refusal.
    std::string body = R"({"skybox_id":")" + std::string(70 * 1024, 'x') + R"(","type_id":1})";
    auto result = PostJson("/api/v1/skybox/export", body);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 413);
    EXPECT_EQ(Json(result)["error"], "The request body is larger than 64 KiB.");
}

TEST_F(LimitsTest, DeeplyNestedJsonIsRefusedBeforeItIsParsed) {
    // The 40,000 brackets stay under the 64 KiB body limit; a larger text would be answered with
    // 413 before its depth mattered.
    const std::string deep = std::string(20000, '[') + std::string(20000, ']');
    for (const auto& path : {"/api/v1/skybox/export", "/api/v1/test-hooks/tips"}) {
        auto result = PostJson(path, deep);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 400) << path;
        EXPECT_EQ(Json(result)["error"], "the JSON body is nested deeper than 32 levels") << path;
    }
}

TEST_F(LimitsTest, UnknownKeyIsRefusedWithoutReadingTheBody) {
    // The body is over the 64 KiB limit as well, so a 403 instead of a 413 shows that the key is
    // checked first.
    auto result = PostJson("/api/v1/skybox/export", std::string(200 * 1024, ' '), "no-such-key");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 403);
}

TEST_F(UnboundedAddressTest, IdleConnectionsDoNotStarveOtherClients) {
    // More silent connections than the old pool had threads: each would hold one for the read
    // time-out, and every other client waited behind them.
    std::vector<int> idle;
    for (int i = 0; i < 64; ++i) {
        int sock = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_GE(sock, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(service_->Port()));
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        idle.push_back(sock);
    }
    auto client = Client();
    client.set_read_timeout(4, 0);
    auto result = client.Get("/api/v1/skybox/menu", Auth());
    for (int sock : idle) close(sock);
    ASSERT_TRUE(result) << "no answer while idle connections were open";
    EXPECT_EQ(result->status, 200);
}

TEST_F(LimitsTest, AClientSlowToSendItsFirstRequestIsAnswered) {
    // The server once closed a fresh connection without a word when its request came later
    // than the keep-alive time-out (1 s) after the connect: clients on a loaded machine saw
    // "Empty reply from server". The pause here stands for such a client.
    int sock = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(service_->Port()));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    const std::string request = std::string("GET /api/v1/skybox/menu HTTP/1.1\r\nHost: 127.0.0.1\r\nx-api-key: ") +
                                kKey + "\r\nConnection: close\r\n\r\n";
    ASSERT_EQ(send(sock, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
    timeval wait{60, 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    std::string reply;
    char buffer[4096];
    for (ssize_t n; (n = recv(sock, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, std::size_t(n));
    close(sock);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << "reply: " << reply.substr(0, 200);
}

TEST(ServicePortTest, ASecondServiceOnATakenPortFailsClearly) {
    SkyboxService first(TestOptions());
    // Start returns the port in use, which the second service is then told to take.
    const int port = first.Start();
    auto options = TestOptions();
    options.port = port;
    SkyboxService second(options);
    try {
        second.Start();
        FAIL() << "the second service listened on a taken port";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("the port is in use"), std::string::npos) << error.what();
    }
}

TEST(ServicePortTest, PortsOutsideTheRangeAreRefused) {
    for (int port : {-1, 65536, 99999}) {
        auto options = TestOptions();
        options.port = port;
        // Construction sits outside EXPECT_THROW: a bad port is accepted there and refused only by
        // Start. Narrowed to 16 bits unchecked, 65536 would become 0 and 99999 would become 34463.
        SkyboxService skybox(options);
        EXPECT_THROW(skybox.Start(), std::invalid_argument) << port;
    }
}

TEST(ServiceDevelopmentKeyTest, TheKeyOfADatabaseCanBeReadAgain) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const auto folder = std::filesystem::temp_directory_path() / ("dev-key-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const auto database = (folder / "skybox.db").string();
    std::string key;
    {
        auto options = TestOptions();
        // With no keys configured, the service creates a development key for the database, which
        // CreatedDevelopmentKey reports.
        options.apiKeys.clear();
        options.database = database;
        options.dataDir = (folder / "files").string();
        SkyboxService skybox(options);
        skybox.Start();
        ASSERT_TRUE(skybox.CreatedDevelopmentKey());
        key = skybox.ApiKeys().front();
    }
    // The block above has ended, so no service is running and the key has to come from the
    // database file.
    EXPECT_EQ(SkyboxService::StoredDevelopmentKey(database), key);
    std::filesystem::remove_all(folder);
}

TEST(ServiceStoreTest, DatabaseAddressesPickTheirStore) {
    struct Case {
        const char* database;
        bool postgres;
    } cases[] = {
        {"postgresql://user@db/skybox", true}, {"postgres://db:5433/skybox", true},
        {"host=db dbname=skybox", true},        {" dbname = skybox", true},
        {":memory:", false},                    {"skybox.db", false},
        {"/var/lib/skybox/state.db", false},    {"./a=b.db", false},
        {"=oops", false},                       {"host=/var/run/postgresql dbname=skybox", true},
        {"worlds/a=b/skybox.db", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsPostgresAddress(c.database), c.postgres) << c.database;
}

TEST(RequestBodyTest, NestingDepthSkipsBracketsInStrings) {
    // In the fourth case the escaped quote does not end the string, so the two brackets after it
    // are text; only the outer array and [1] count, giving 2.
    struct Case {
        const char* json;
        std::size_t depth;
    } cases[] = {
        {"{}", 1}, {"[[1],[2,[3]]]", 3}, {R"({"a":"[[[[{{{"})", 1}, {R"(["\"[[", [1]])", 2}, {"7", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(JsonNestingDepth(c.json, 32), c.depth) << c.json;
    // Counting stops one level past the limit, so 100 open brackets give 33. That is enough to
    // tell the text is too deep, and the missing closing brackets do not matter.
    EXPECT_EQ(JsonNestingDepth(std::string(100, '['), 32), 33u);
    EXPECT_EQ(DescribeSize(64 * 1024), "64 KiB");
    EXPECT_EQ(DescribeSize(32u * 1024 * 1024), "32 MiB");
    // 1000 is not a whole number of KiB, so it is given in bytes and not rounded.
    EXPECT_EQ(DescribeSize(1000), "1000 bytes");
}

}  // namespace
}  // namespace service::testing
