// The transport against the reference service behind the fault proxy: transient failures of a
// GET are tried again as the retry policy says (and only those), and a download that is cut
// short, reset or stalled never leaves a cache entry that is not whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/log_capture.hpp"
#include "engine/io/file_system.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/client/retry_policy.hpp"
#include "tests/sdk/client/client_fixture.hpp"
#include "tests/support/embedded_service.hpp"
#include "tests/support/fault_proxy.hpp"

namespace vellacor {
namespace {

namespace fs = std::filesystem;
using support::Fault;

constexpr const char* kTip = "/api/v1/skybox/get-one-tip-unity";

class TransportFaultsTest : public testing::ClientTest {
protected:
    void SetUp() override {
        testing::ClientTest::SetUp();
        service.Start();
        // Some request of the process has reached a server, as in any session that got going:
        // from then on a lost connection counts as worth another try.
        ASSERT_TRUE(Get(kTip).Successful());
        proxy.emplace(service.Port());
    }
    void TearDown() override {
        RetryPolicy::Set({});
        proxy.reset();
        testing::ClientTest::TearDown();
    }

    static void Retrying(bool on) {
        RetryPolicy policy;
        policy.totalSeconds = on ? 20 : 0;
        policy.firstDelaySeconds = 0.05;
        policy.maxDelaySeconds = 0.2;
        RetryPolicy::Set(policy);
    }

    RestResponse Get(const std::string& path) {
        return Await(Rest::GetAsync(proxy ? proxy->Url(path) : service.BaseUrl() + path,
                                    StringMap{{"x-api-key", service.Key()}}));
    }

    // The address of a JPEG the service serves (a style's preview), through the proxy.
    std::string PictureUrl() {
        const RestResponse menu = Get("/api/v1/skybox/menu?model_version=3");
        const auto json = nlohmann::json::parse(*menu.Body());
        for (const auto& style : json) {
            if (style.contains("image_jpg") && style["image_jpg"].is_string()) return style["image_jpg"];
        }
        ADD_FAILURE() << "no style has a picture";
        return {};
    }
    std::vector<std::string> CacheEntries() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(temp.Path() / "cache" / Rest::DownloadCacheFolderName, error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    support::EmbeddedService service;
    std::optional<support::FaultProxy> proxy;
};

TEST_F(TransportFaultsTest, TransientFailuresOfAGetAreTriedAgainOnlyWhileTheyPass) {
    struct Case {
        const char* name;
        Fault fault;
        int times;
        bool retry;
        long code;        // of the answer the caller gets
        int exchanges;    // requests the proxy saw
    };
    const std::vector<Case> cases = {
        {"503 once, then the answer", Fault::Answer(503), 1, true, 200, 2},
        {"500 and 502, then the answer", Fault::Answer(502), 2, true, 200, 3},
        {"reset before the answer", Fault::Reset(), 1, true, 200, 2},
        {"body reset half way", Fault::CutBody(8, Fault::Cut::Reset), 1, true, 200, 2},
        {"body closed half way", Fault::CutBody(8, Fault::Cut::Close), 1, true, 200, 2},
        {"404 is an answer, not a passing failure", Fault::Answer(404), 1, true, 404, 1},
        {"no retry policy: one exchange, its 503", Fault::Answer(503), 1, false, 503, 1},
        {"no retry policy: one exchange, no answer", Fault::Reset(), 1, false, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Retrying(c.retry);
        proxy.emplace(service.Port());
        proxy->Add({"GET", kTip, c.fault, c.times});
        const RestResponse response = Get(kTip);
        EXPECT_EQ(response.Code(), c.code);
        EXPECT_EQ(response.Successful(), c.code == 200);
        if (c.code == 200) {
            EXPECT_NE(response.Body()->find("\"tip\""), std::string::npos) << *response.Body();
        }
        EXPECT_EQ(proxy->Count(kTip), c.exchanges);
    }
}

TEST_F(TransportFaultsTest, TooManyRequestsWaitsForRetryAfter) {
    Retrying(true);
    proxy->Add({"GET", kTip, Fault::Answer(429, R"({"error":"slow down"})", {{"Retry-After", "1"}})});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(Get(kTip).Successful());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(950));
    EXPECT_EQ(proxy->Count(kTip), 2);
}

TEST_F(TransportFaultsTest, ARefusedConnectionIsWaitedOutOnceTheServiceWasReached) {
    Retrying(true);
    proxy->SetListening(false);
    engine::LogCapture log;
    const auto task = Rest::GetAsync(proxy->Url(kTip), StringMap{{"x-api-key", service.Key()}});
    ASSERT_TRUE(RunUntil([&] { return log.Contains(engine::LogLevel::Info, "(no answer); trying again"); }));
    EXPECT_FALSE(task.IsCompleted());
    proxy->SetListening(true);
    EXPECT_TRUE(Await(task).Successful());
}

TEST_F(TransportFaultsTest, ATruncatedPictureIsAClearErrorAndNoCacheEntry) {
    const std::string url = PictureUrl();
    const std::string file = url.substr(url.find("/files/"));
    struct Case {
        const char* name;
        Fault::Cut cut;
        bool transportError;  // the transport saw the loss (else only the decoder can)
    };
    const std::vector<Case> cases = {
        {"connection closed before the promised length", Fault::Cut::Close, true},
        {"connection reset half way", Fault::Cut::Reset, true},
        {"a short file served as whole", Fault::Cut::ShortFile, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        proxy->Add({"GET", file, Fault::CutBody(600, c.cut)});
        try {
            Await(Rest::DownloadTextureAsync(url));
            ADD_FAILURE() << "a picture cut short was taken";
        } catch (const RestException& error) {
            const RestResponse& response = error.RestResponse();
            EXPECT_EQ(response.Successful(), !c.transportError);
            if (c.transportError) {
                // The dump: the address, the status of the head and the transport's own words.
                EXPECT_TRUE(response.Error());
                EXPECT_NE(std::string(error.what()).find(url), std::string::npos) << error.what();
                EXPECT_NE(std::string(error.what()).find("\"error\""), std::string::npos) << error.what();
            } else {
                EXPECT_EQ(std::string(error.what()), "Failed to load texture from \"" + url + "\"!");
            }
        }
        EXPECT_TRUE(CacheEntries().empty()) << CacheEntries().front();
    }
    // The whole picture is then fetched and kept.
    auto texture = Await(Rest::DownloadTextureAsync(url));
    ASSERT_TRUE(texture);
    EXPECT_GT(texture->Width(), 0);
    EXPECT_EQ(CacheEntries().size(), 1u);
}

TEST_F(TransportFaultsTest, AStalledDownloadIsNoEntryUntilItIsWhole) {
    const std::string url = PictureUrl();
    const std::string file = url.substr(url.find("/files/"));
    const std::string name = file.substr(file.rfind('/') + 1);
    proxy->Add({"GET", file, Fault::Stall(600)});
    const auto task = Rest::DownloadFileAsync(url);
    ASSERT_TRUE(RunUntil([&] { return proxy->WaitForStalls(1, std::chrono::milliseconds(0)); }));
    // The first bytes go to a temporary name only.
    RunUntil([] { return false; }, std::chrono::milliseconds(200));
    for (const auto& entry : CacheEntries()) EXPECT_NE(entry, name);
    EXPECT_FALSE(task.IsCompleted());
    proxy->Release();
    const std::string path = Await(task);
    EXPECT_EQ(CacheEntries(), std::vector<std::string>{name});
    proxy.reset();  // the bytes straight from the service
    const RestResponse direct = Get(file);
    EXPECT_EQ(engine::fs::ReadAllText(path), *direct.Body());
}

}  // namespace
}  // namespace vellacor
