// `vellacor wait`: a job that another run left behind is picked up and saved like `generate`
// saves it, and `generate` says so when it gives up on a job that may still be running.

#include <gtest/gtest.h>

#include <csignal>

#include "cli_fixture.hpp"
#include "tests/support/scripted_server.hpp"

using namespace vellacor::cli::testing;

class CliWaitTest : public CliTest {
protected:
    double StageSeconds() const override { return 30; }

    // Starts a generation through the service itself and returns its id.
    int CreateJob(const std::string& prompt) {
        httplib::Client client("127.0.0.1", service_->Port());
        client.set_keep_alive(false);
        auto reply = client.Post("/api/v1/skybox", {{"x-api-key", kKey}},
                                 "prompt=" + prompt + "&skybox_style_id=101", "application/x-www-form-urlencoded");
        EXPECT_TRUE(reply && reply->status == 200) << (reply ? reply->body : "no reply");
        return reply ? nlohmann::json::parse(reply->body)["id"].get<int>() : 0;
    }
};

TEST_F(CliWaitTest, WaitPollsARunningJobToItsEndAndSavesItsFiles) {
    const int id = CreateJob("harbour%20lights");
    auto child = Start({"--json", "wait", std::to_string(id), "--export", "hdri-hdr", "--out", out.string()});
    ASSERT_TRUE(child->ReadUntil([&] { return child->Stderr().find(": pending") != std::string::npos; },
                                 std::chrono::seconds(30)))
        << child->Stderr();
    // The job, then its export, each pass their running states as the clock moves.
    ASSERT_TRUE(child->ReadUntil(
        [&] {
            service_->AdvanceTime(100);
            return child->Stderr().find("saved hdri-hdr") != std::string::npos;
        },
        std::chrono::seconds(60)))
        << child->Stderr();
    ASSERT_EQ(child->Wait(kRunTimeout), 0) << child->Stderr();
    auto record = nlohmann::json::parse(child->Stdout());
    EXPECT_EQ(record["id"], id);
    std::set<std::string> saved;
    for (const auto& file : record["saved_files"]) saved.insert(file["key"].get<std::string>());
    EXPECT_EQ(saved, (std::set<std::string>{"equirectangular-jpg", "depth-map-png", "hdri-hdr"}));
}

TEST_F(CliWaitTest, AJobThatEndedInErrorFailsWithItsReason) {
    const int id = CreateJob("stormy%20sea%20[[error]]");
    service_->AdvanceTime(100);
    auto result = Run({"wait", std::to_string(id)});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("skybox " + std::to_string(id) + " ended with status error"), std::string::npos)
        << result.err;
}

TEST_F(CliWaitTest, GenerateThatLosesTheServiceSaysHowToPickTheJobUpAgain) {
    // Generation requests reach the service; every poll after them fails.
    support::ScriptedServer proxy;
    const std::string menu = ServiceGet("/api/v1/skybox/menu?model_version=3").dump();
    proxy.Start([&](const support::ReceivedRequest& request) -> support::ScriptedReply {
        if (request.path == "/api/v1/skybox/menu") return {200, menu};
        if (request.method == "POST") {
            httplib::Client client("127.0.0.1", service_->Port());
            client.set_keep_alive(false);
            auto reply = client.Post("/api/v1/skybox", {{"x-api-key", kKey}}, request.body,
                                     request.Header("Content-Type").c_str());
            return {reply ? reply->status : 502, reply ? reply->body : "{}"};
        }
        return {503, R"({"error":"restarting"})"};
    });
    auto result = Run({"--service", proxy.BaseUrl(), "--retry", "1", "generate", "a quiet bay", "--style", "101",
                       "--out", out.string()});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("may still be running on the service; `vellacor wait "), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("--out " + out.string() + "` picks it up again"), std::string::npos) << result.err;
}
