// `vellacor` with jobs that are still running: Ctrl-C while it waits for one (the job is cancelled
// on the service, then the program exits with status 130), and the commands on a running job.
// Jobs here stay in each running state long enough to be interrupted.

#include <gtest/gtest.h>

#include <csignal>

#include <httplib.h>

#include "cli_fixture.hpp"

using namespace vellacor::cli::testing;

class CliRunningJobTest : public CliTest {
protected:
    double StageSeconds() const override { return 30; }

    // Waits for the first progress line of the form <prefix>VALUE<suffix> and returns VALUE.
    static std::string AwaitProgress(ChildProcess& child, std::string_view prefix, std::string_view suffix) {
        std::string value;
        auto found = [&] {
            const std::string& text = child.Stderr();
            for (std::size_t start = text.find(prefix); start != std::string::npos;
                 start = text.find(prefix, start + 1)) {
                const std::size_t begin = start + prefix.size();
                const std::size_t end = text.find(suffix, begin);
                if (end != std::string::npos && text.find('\n', begin) > end) {
                    value = text.substr(begin, end - begin);
                    return true;
                }
            }
            return false;
        };
        EXPECT_TRUE(child.ReadUntil(found, std::chrono::seconds(60))) << "no progress line; stderr:\n"
                                                                       << child.Stderr();
        return value;
    }
};

TEST_F(CliRunningJobTest, CtrlCDuringGenerateCancelsTheJobOnTheServiceAndExitsWith130) {
    auto child = Start({"--polling-interval", "0.05", "generate", "a stormy sea", "--style", "101"});
    const std::string id = AwaitProgress(*child, "skybox ", ": pending");
    ASSERT_FALSE(id.empty());
    child->Signal(SIGINT);
    EXPECT_EQ(child->Wait(kRunTimeout), 130) << child->Stderr();
    EXPECT_NE(child->Stderr().find("vellacor generate: cancelled"), std::string::npos) << child->Stderr();
    EXPECT_TRUE(child->Stdout().empty()) << child->Stdout();

    auto record = ServiceGet("/api/v1/imagine/requests/" + id)["request"];
    EXPECT_EQ(record["status"], "abort") << record.dump(2);
    EXPECT_EQ(record["error_message"], "The generation was cancelled by the client.");
}

TEST_F(CliRunningJobTest, CtrlCDuringExportCancelsTheExportOnTheServiceAndExitsWith130) {
    // A finished skybox to export: its clock is moved past the three running states.
    auto generating = Start({"--json", "--polling-interval", "0.05", "generate", "a quiet desert", "--style", "101"});
    const std::string id = AwaitProgress(*generating, "skybox ", ": pending");
    service_->AdvanceTime(100);
    ASSERT_EQ(generating->Wait(kRunTimeout), 0) << generating->Stderr();

    auto child = Start({"--polling-interval", "0.05", "export", id, "--type", "hdri-hdr"});
    const std::string job = AwaitProgress(*child, "export ", " (HDRI HDR) of skybox ");
    ASSERT_FALSE(job.empty());
    child->Signal(SIGINT);
    EXPECT_EQ(child->Wait(kRunTimeout), 130) << child->Stderr();

    auto exportJob = ServiceGet("/api/v1/skybox/export/" + job);
    EXPECT_EQ(exportJob["status"], "abort") << exportJob.dump(2);
}

TEST_F(CliRunningJobTest, ASecondCtrlCQuitsAtOnce) {
    // With a long polling interval the first Ctrl-C is only acted on after the wait; the second
    // one does not wait for it.
    auto child = Start({"--polling-interval", "60", "generate", "a calm lake", "--style", "101"});
    ASSERT_FALSE(AwaitProgress(*child, "skybox ", ": pending").empty());
    child->Signal(SIGINT);
    ASSERT_TRUE(child->ReadUntil([&] { return child->Stderr().find("cancelling") != std::string::npos; },
                                 std::chrono::seconds(30)))
        << child->Stderr();
    child->Signal(SIGINT);
    EXPECT_EQ(child->Wait(std::chrono::seconds(30)), 130) << child->Stderr();
    EXPECT_NE(child->Stderr().find("quitting without waiting"), std::string::npos);
}

TEST_F(CliRunningJobTest, StatusShowsARunningJobAndCancelStopsIt) {
    httplib::Client client("127.0.0.1", service_->Port());
    client.set_keep_alive(false);
    auto created = client.Post("/api/v1/skybox", {{"x-api-key", kKey}}, "prompt=a%20windy%20plain&skybox_style_id=101",
                               "application/x-www-form-urlencoded");
    ASSERT_TRUE(created && created->status == 200);
    const std::string id = std::to_string(nlohmann::json::parse(created->body)["id"].get<int>());

    auto status = Run({"status", id});
    ASSERT_EQ(status.status, 0) << status.err;
    EXPECT_NE(status.out.find("): pending\n"), std::string::npos) << status.out;
    EXPECT_NE(status.out.find("  queue:     "), std::string::npos);

    auto cancelled = Run({"cancel", id, "--json"});
    ASSERT_EQ(cancelled.status, 0) << cancelled.err;
    EXPECT_EQ(cancelled.Json()["cancelled"], true);
    EXPECT_EQ(ServiceGet("/api/v1/imagine/requests/" + id)["request"]["status"], "abort");

    // A job that no longer runs cannot be cancelled: the service's refusal is the error.
    auto again = Run({"cancel", id});
    EXPECT_EQ(again.status, 1);
    EXPECT_FALSE(again.err.empty());
}

TEST_F(CliRunningJobTest, AJobTheServiceAbortsFailsWithItsReason) {
    auto child = Start({"--polling-interval", "0.05", "generate", "storm [[abort]]", "--style", "101"});
    ASSERT_FALSE(AwaitProgress(*child, "skybox ", ": pending").empty());
    service_->AdvanceTime(100);
    EXPECT_EQ(child->Wait(kRunTimeout), 1) << child->Stderr();
    EXPECT_NE(child->Stderr().find("Generation aborted for skybox"), std::string::npos) << child->Stderr();
}
