// `vellacor` against a service that lies: a reply announcing gigabytes, a body trickled below any
// idle time, a redirect to another server, addresses of local files, and control bytes in ids,
// texts and file names. The program stops early, keeps its key and the user's files to itself,
// and prints nothing a terminal would act on.

#include <filesystem>
#include <string>
#include <vector>

#include "cli_fixture.hpp"
#include "tests/support/hostile_server.hpp"

using namespace vellacor::cli::testing;
using support::HostileReply;
using support::HostileRequest;
using support::HostileServer;

namespace {

// A complete skybox record, wrapped as the status route answers it.
std::string Record(const nlohmann::json& members = nlohmann::json::object()) {
    nlohmann::json record{{"id", 1}, {"obfuscated_id", "ob1"}, {"status", "complete"}, {"prompt", "a sea"}};
    record.update(members);
    return nlohmann::json{{"request", record}}.dump();
}

class CliHostileServiceTest : public CliTest {
protected:
    // The program against `server` (not the embedded service).
    CliResult RunAgainst(const HostileServer& server, const std::vector<std::string>& arguments) {
        RunOptions options;
        options.withService = false;
        options.environment = {"VELLACOR_SERVICE_URL=" + server.BaseUrl()};
        return Run(arguments, options);
    }

    static bool HasTerminalControl(const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            const auto c = static_cast<unsigned char>(text[i]);
            if ((c < 0x20 && c != '\n') || c == 0x7F) return true;
            if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
                return true;
            }
            // A byte from 0x80 up that follows no lead byte (0x9B alone is CSI).
            if (c >= 0x80 && c <= 0xBF && (i == 0 || static_cast<unsigned char>(text[i - 1]) < 0x80)) return true;
        }
        return false;
    }
};

TEST_F(CliHostileServiceTest, AReplyAnnouncingGigabytesIsRefusedBeforeItIsRead) {
    HostileServer server([](const HostileRequest&) { return HostileReply::HugeLength(10ull << 30); });
    auto result = RunAgainst(server, {"--retry", "5", "status", "1"});
    EXPECT_NE(result.status, 0);
    EXPECT_NE(result.err.find("larger than 16 MiB"), std::string::npos) << result.err;
    // Refused at once and not asked for again: the server handed over what the socket buffers
    // hold, not the 64 MiB that a client believing the length would read.
    EXPECT_EQ(server.Requests().size(), 1u);
    EXPECT_LT(server.BytesSent(), 48ull << 20);
}

TEST_F(CliHostileServiceTest, ATrickledReplyEndsAtTheTimeout) {
    // 2.5 bytes a second: some seven minutes for the record, never a second without a byte.
    const std::string record = Record({{"title", std::string(1000, '.')}});
    HostileServer server([&](const HostileRequest&) { return HostileReply::Trickle(record, 2.5); });
    auto result = RunAgainst(server, {"--timeout", "2", "--retry", "0", "status", "1"});
    EXPECT_NE(result.status, -1) << "still running when the test gave up";
    EXPECT_NE(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("timed out"), std::string::npos) << result.err;
}

TEST_F(CliHostileServiceTest, TheKeyDoesNotFollowARedirectToAnotherServer) {
    HostileServer elsewhere([](const HostileRequest&) { return HostileReply::Json(Record()); });
    HostileServer server([&](const HostileRequest& request) {
        return HostileReply::Redirect(elsewhere.Url(request.target));
    });
    auto result = RunAgainst(server, {"status", "1"});
    EXPECT_EQ(result.status, 0) << result.err;
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("x-api-key"), kKey);
    ASSERT_EQ(elsewhere.Requests().size(), 1u);
    EXPECT_FALSE(elsewhere.Requests()[0].HasHeader("x-api-key"));
}

TEST_F(CliHostileServiceTest, AddressesOfLocalFilesAreRefusedAndNothingIsCopied) {
    const auto secret = root / "secret.jpg";
    { std::ofstream(secret) << "private bytes"; }
    struct Case {
        const char* name;
        nlohmann::json members;
    };
    const Case cases[] = {
        {"panorama", {{"file_url", "file://" + secret.string()}}},
        {"depth map in capitals", {{"depth_map_url", "FILE://" + secret.string()}}},
        {"an export", {{"exports", {{"hdri-hdr", "file://" + secret.string()}}}}},
    };
    for (const auto& c : cases) {
        HostileServer server([&](const HostileRequest&) { return HostileReply::Json(Record(c.members)); });
        std::filesystem::remove_all(out);
        auto result = RunAgainst(server, {"wait", "1", "--export", "hdri-hdr", "--out", out.string()});
        EXPECT_NE(result.status, 0) << c.name;
        EXPECT_NE(result.err.find("http or https address"), std::string::npos) << c.name << ": " << result.err;
        if (std::filesystem::exists(out)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(out)) {
                EXPECT_NE(ReadFile(entry.path()), "private bytes") << c.name << ": " << entry.path();
            }
        }
    }
}

TEST_F(CliHostileServiceTest, ControlBytesFromTheServiceNeverReachTheTerminal) {
    const std::string jpeg = "\xFF\xD8\xFF\xE0 not really a picture";
    std::string base;
    HostileServer server([&](const HostileRequest& request) {
        if (request.target.starts_with("/files/")) {
            HostileReply reply = HostileReply::Json(jpeg);
            reply.head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                         std::to_string(jpeg.size()) + "\r\n";
            return reply;
        }
        // ESC, the C1 CSI and DEL in the id and the title; the panorama's name decodes to
        // ESC [ 2 J and a lone 0x9B (CSI to a terminal in an 8-bit mode).
        return HostileReply::Json(Record({{"obfuscated_id", "ob\x1b[31m\xc2\x9b"},
                                          {"title", "sea \xc2\x9b" "2J \x7f"},
                                          {"file_url", base + "/files/%1B%5B2Jpano%9B.jpg"}}));
    });
    base = server.BaseUrl();
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* shown;  // a part of stdout as it must read
    };
    const Case cases[] = {
        {"status", {"status", "1"}, R"(skybox 1 (ob\e[31m\u009b))"},
        {"status as JSON", {"--json", "status", "1"}, R"("title": "sea )"},
        {"wait saving the panorama", {"wait", "1", "--out", out.string()}, "files:"},
        // The caller's own address: its name is kept, and printed escaped.
        {"download into a folder", {"download", base + "/files/%9B%1B.jpg", "--dest", (root / "dl").string() + "/"},
         R"(\x9b\e.jpg)"},
    };
    std::filesystem::create_directories(root / "dl");
    for (const auto& c : cases) {
        auto result = RunAgainst(server, c.arguments);
        ASSERT_EQ(result.status, 0) << c.name << ": " << result.err;
        EXPECT_FALSE(HasTerminalControl(result.out)) << c.name << ": " << result.out;
        EXPECT_FALSE(HasTerminalControl(result.err)) << c.name << ": " << result.err;
        EXPECT_NE(result.out.find(c.shown), std::string::npos) << c.name << ": " << result.out;
    }
    // The panorama is saved, under a name without the escape.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out)) names.push_back(entry.path().filename().string());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_FALSE(HasTerminalControl(names[0])) << names[0];
    EXPECT_EQ(ReadFile(out / names[0]), jpeg);
}

}  // namespace
