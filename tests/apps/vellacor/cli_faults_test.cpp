// `vellacor` against the skybox-service program behind the fault proxy: the service killed during
// a generation and started again on its SQLite file (the generation finishes with --retry, or
// ends in a clear error that `vellacor wait` picks up), and downloads into --out that are cut
// short, reset or stalled. No half-written file is ever left in --out or in the download cache.

#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cli_fixture.hpp"
#include "tests/support/fault_proxy.hpp"

using namespace vellacor::cli::testing;
using support::Fault;

namespace {

constexpr const char* kPolls = "/api/v1/imagine/requests/";

// The skybox-service program on a free port, on a database file of the test's.
std::unique_ptr<ChildProcess> StartService(const std::filesystem::path& database, double stageSeconds,
                                           int& port) {
    auto child = std::make_unique<ChildProcess>(
        SKYBOX_SERVICE_PATH,
        std::vector<std::string>{"--port", "0", "--db", database.string(), "--api-key", kKey, "--stage-seconds",
                                 std::to_string(stageSeconds), "--image-width", "256"},
        std::vector<std::string>{}, "/");
    const std::string prefix = "listening on http://127.0.0.1:";
    child->ReadUntil([&] { return child->Stdout().find('\n') != std::string::npos; }, std::chrono::seconds(60));
    const auto at = child->Stdout().find(prefix);
    port = at == std::string::npos ? 0 : std::atoi(child->Stdout().c_str() + at + prefix.size());
    return child;
}

}  // namespace

class CliFaultsTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        database = root / "service" / "skybox.db";
        std::filesystem::create_directories(database.parent_path());
    }

    // Every file below `folder` (none half written: no temporary names).
    static std::vector<std::string> Files(const std::filesystem::path& folder) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) {
            if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    void ExpectNothingHalfWritten() const {
        for (const auto& folder : {out, cache}) {
            for (const auto& name : Files(folder)) EXPECT_FALSE(name.ends_with(".partial")) << folder / name;
        }
    }
    // The panorama and the depth map of one skybox in --out.
    void ExpectSaved() const {
        const auto saved = Files(out);
        ASSERT_EQ(saved.size(), 2u);
        for (const auto& name : saved) EXPECT_GT(std::filesystem::file_size(out / name), 0u) << name;
    }

    std::vector<std::string> Generate(const std::string& proxyUrl, const std::string& retry) {
        return {"--json", "--polling-interval", "0.05", "--retry", retry, "--service", proxyUrl,
                "generate", "a quiet harbour", "--style", "101", "--out", out.string()};
    }

    std::filesystem::path database;
};

TEST_F(CliFaultsTest, AServiceKilledDuringAGenerationIsWaitedOutWithRetry) {
    int port = 0;
    auto skybox = StartService(database, 1000, port);
    ASSERT_GT(port, 0) << skybox->Stderr();
    support::FaultProxy proxy(port);
    auto cli = Start(Generate(proxy.BaseUrl(), "60"));
    ASSERT_TRUE(proxy.WaitForRequests(kPolls, 1)) << "the generation never polled";

    skybox->Signal(SIGKILL);
    EXPECT_EQ(skybox->Wait(std::chrono::seconds(30)), 128 + SIGKILL);
    const int polls = proxy.Count(kPolls);
    ASSERT_TRUE(proxy.WaitForRequests(kPolls, polls + 1)) << "no poll found the service gone";
    // Back on the same database, with the job's time up.
    skybox = StartService(database, 0, port);
    ASSERT_GT(port, 0) << skybox->Stderr();
    proxy.SetUpstream(port);

    EXPECT_EQ(cli->Wait(kRunTimeout), 0) << cli->Stderr();
    ExpectSaved();
    ExpectNothingHalfWritten();
}

TEST_F(CliFaultsTest, WithoutRetryAKilledServiceIsAClearErrorThatWaitPicksUp) {
    int port = 0;
    auto skybox = StartService(database, 1000, port);
    ASSERT_GT(port, 0) << skybox->Stderr();
    support::FaultProxy proxy(port);
    auto cli = Start(Generate(proxy.BaseUrl(), "0"));
    ASSERT_TRUE(proxy.WaitForRequests(kPolls, 1)) << "the generation never polled";
    skybox->Signal(SIGKILL);
    EXPECT_EQ(skybox->Wait(std::chrono::seconds(30)), 128 + SIGKILL);

    EXPECT_EQ(cli->Wait(kRunTimeout), 1) << cli->Stderr();
    const std::string hint = "` picks it up again";
    const auto at = cli->Stderr().find("`vellacor wait ");
    ASSERT_NE(at, std::string::npos) << cli->Stderr();
    const std::string id = cli->Stderr().substr(at + 15, cli->Stderr().find(' ', at + 15) - at - 15);
    EXPECT_NE(cli->Stderr().find(" --out " + out.string() + hint), std::string::npos) << cli->Stderr();
    EXPECT_TRUE(Files(out).empty());
    ExpectNothingHalfWritten();

    skybox = StartService(database, 0, port);
    ASSERT_GT(port, 0) << skybox->Stderr();
    proxy.SetUpstream(port);
    auto waited = Run({"--json", "--polling-interval", "0.05", "--service", proxy.BaseUrl(), "wait", id, "--out",
                       out.string()});
    EXPECT_EQ(waited.status, 0) << waited.err;
    EXPECT_EQ(waited.Json()["id"].dump(), id);
    ExpectSaved();
    ExpectNothingHalfWritten();
}

TEST_F(CliFaultsTest, DownloadsIntoOutThatFailHalfWayLeaveNothingHalfWritten) {
    int port = 0;
    auto skybox = StartService(database, 0, port);
    ASSERT_GT(port, 0) << skybox->Stderr();
    struct Case {
        const char* name;
        Fault fault;
        std::string retry;
        int status;
        int times;  // how many file requests get the fault (-1: all)
    };
    // Without a retry every file request fails: which file the command fetches first is not
    // fixed (on a loaded machine the record's own fetches can come before the saves), and a
    // fault spent on one the command only logs would let the saves through.
    const std::vector<Case> cases = {
        {"reset half way, no retry: an error", Fault::CutBody(500, Fault::Cut::Reset), "0", 1, -1},
        {"closed half way, no retry: an error", Fault::CutBody(500, Fault::Cut::Close), "0", 1, -1},
        {"reset half way, with retry: saved", Fault::CutBody(500, Fault::Cut::Reset), "30", 0, 1},
        {"a 503 for the picture, with retry: saved", Fault::Answer(503), "30", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(out);
        support::FaultProxy proxy(port);
        proxy.Add({"GET", "/files/", c.fault, c.times});
        auto result = Run(Generate(proxy.BaseUrl(), c.retry));
        EXPECT_EQ(result.status, c.status) << result.err;
        if (c.status == 0) {
            ExpectSaved();
        } else {
            EXPECT_NE(result.err.find("/files/"), std::string::npos) << result.err;
            // The file that failed is not there; the one saved before it is whole.
            EXPECT_LE(Files(out).size(), 1u);
        }
        ExpectNothingHalfWritten();
    }
}

TEST_F(CliFaultsTest, AStalledDownloadEndsAtTheTimeoutOrAtCtrlCWithoutAFile) {
    int port = 0;
    auto skybox = StartService(database, 0, port);
    ASSERT_GT(port, 0) << skybox->Stderr();
    for (const bool interrupt : {false, true}) {
        SCOPED_TRACE(interrupt ? "Ctrl-C" : "--timeout");
        std::filesystem::remove_all(out);
        support::FaultProxy proxy(port);
        proxy.Add({"GET", "/files/", Fault::Stall(500)});
        auto arguments = Generate(proxy.BaseUrl(), "0");
        // Long enough for any request that is not stalled on a loaded machine.
        arguments.insert(arguments.begin(), {"--timeout", interrupt ? "60" : "8"});
        auto cli = Start(arguments);
        ASSERT_TRUE(proxy.WaitForStalls()) << "no download stalled";
        if (interrupt) cli->Signal(SIGINT);
        EXPECT_EQ(cli->Wait(kRunTimeout), interrupt ? 130 : 1) << cli->Stderr();
        EXPECT_TRUE(Files(out).empty());
        ExpectNothingHalfWritten();
    }
}
