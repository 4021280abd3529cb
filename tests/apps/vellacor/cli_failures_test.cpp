// Exit statuses and messages of `vellacor` when something is wrong: the command line (2), the API
// key (3), the service (1); and the key lookup the program shares with the client.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>

#include "cli_fixture.hpp"
#include "tests/support/scripted_server.hpp"

using namespace vellacor::cli::testing;

namespace {

// A loopback port that nothing listens on (bound once, then released).
int ClosedPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0 from this zero initialisation, so bind lets the kernel choose a free one,
    // and getsockname then reads back which one it was.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    // getsockname takes the buffer size in through this variable and writes the real size back, so
    // it must be set before the call.
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is stored in network byte order. Port 8080 is the bytes 1F 90, which a
    // little-endian machine would read as 36895 without ntohs.
    return ntohs(address.sin_port);
}

}  // namespace

using CliFailuresTest = CliTest;

// Run gets its default options here, so a valid key and a reachable service are in place and the
// command line is the one thing that can fail. Each row expects status 2, its message somewhere in
// stderr, and an empty stdout, so that a script reading the output gets nothing.
TEST_F(CliFailuresTest, UsageErrorsExitWithTwoAndSayWhatIsWrong) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        const char* message;
    };
    // Where a row has more than one thing wrong, the expected message also fixes which is reported
    // first: a bare "generate" lacks both prompt and style, and the prompt is the one named.
    const std::vector<Case> cases{
        {"no command", {}, "Usage: vellacor"},
        {"unknown command", {"frobnicate"}, "unknown command \"frobnicate\""},
        {"unknown option", {"styles", "--colour"}, "unknown option \"--colour\""},
        {"model out of range", {"styles", "--model", "4"}, "--model needs 2 or 3"},
        {"generate without prompt", {"generate"}, "missing PROMPT"},
        {"generate without style", {"generate", "a sunny beach"}, "--style ID is required"},
        {"generate with an unknown style", {"generate", "a beach", "--style", "4242"}, "style 4242 is in the catalogue of neither model"},
        {"generate with an unknown export", {"generate", "a beach", "--style", "101", "--export", "gif"}, "--export \"gif\" is not an export type"},
        {"generate with a missing control image", {"generate", "a beach", "--style", "101", "--control-image", "/nonexistent.png"}, "is not a file"},
        {"a prompt in two words", {"generate", "a", "beach", "--style", "101"}, "unexpected argument \"beach\""},
        {"id that is no number", {"status", "twelve"}, "ID needs a whole number of at least 1"},
        {"option without its value", {"history", "--limit"}, "--limit needs a value"},
        {"order", {"history", "--order", "sideways"}, "--order needs asc or desc"},
        {"export without type", {"export", "1"}, "--type is required"},
        {"export with an unknown type", {"export", "1", "--type", "11"}, "is not an export type"},
        {"negative polling interval", {"--polling-interval", "-1", "tip"}, "--polling-interval needs a number of seconds"},
        {"empty service address", {"--service", "", "tip"}, "--service is empty"},
        {"service that is no address", {"--service", "nowhere", "tip"}, "is not a service address"},
        {"empty api key", {"--api-key", " ", "tip"}, "--api-key is empty"},
        {"api key of no-break spaces", {"--api-key", "\u00A0\u3000", "tip"}, "--api-key is empty"},
        {"prompt of ideographic spaces", {"generate", "\u3000\u3000", "--style", "101"}, "PROMPT is empty"},
        {"download name with a folder", {"download", "http://127.0.0.1/x.png", "--name", "../x.png"}, "must be a plain file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = Run(c.arguments);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_TRUE(result.out.empty()) << result.out;
    }
}

// Everything here runs without a key, so status 0 shows that help is answered without needing the
// key lookup to succeed.
TEST_F(CliFailuresTest, EveryCommandHasHelp) {
    // The loop variable is a std::string rather than a const char* because the usage check below
    // joins it to a literal with +.
    for (std::string command : {"styles", "generate", "status", "history", "export", "favorite", "delete", "cancel",
                                "tip", "download"}) {
        SCOPED_TRACE(command);
        auto result = Run({command, "--help"}, WithoutKey());
        EXPECT_EQ(result.status, 0) << result.err;
        // rfind with position 0 can match at the very start only, so this is a prefix test: 0 when
        // the output begins with the usage line, npos otherwise.
        EXPECT_EQ(result.out.rfind("Usage: vellacor " + command, 0), 0u) << result.out;
        EXPECT_NE(result.out.find("--polling-interval SECONDS"), std::string::npos);
        // Both spellings of the help request must give the same text, so the checks on the first
        // hold for the second too.
        auto viaHelp = Run({"help", command}, WithoutKey());
        EXPECT_EQ(viaHelp.out, result.out);
    }
    auto overview = Run({"--help"}, WithoutKey());
    EXPECT_EQ(overview.status, 0);
    EXPECT_NE(overview.out.find("generate    generate a skybox"), std::string::npos) << overview.out;
    EXPECT_NE(overview.out.find("VELLA_COR_API_KEY"), std::string::npos);
}

TEST_F(CliFailuresTest, MissingKeyExitsWithThreeAndSaysWhereKeysAreLookedFor) {
    // This is a precondition of the test and not a check of the program, hence ASSERT: the lookup
    // climbs from the working folder past the test root, into folders the fixture does not
    // control.
    ASSERT_FALSE(std::filesystem::exists(root.parent_path() / ".vellacor"))
        << "a key file above the test folders would be found by the walk";
    auto result = Run({"styles"}, WithoutKey());
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_NE(result.err.find("no API key found"), std::string::npos) << result.err;
    // The paths are this test's own folders, so the message must name the places really searched,
    // the home folder being the one passed in HOME.
    EXPECT_NE(result.err.find("\".vellacor\" in " + work.string()), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("\".vellacor\" in " + home.string()), std::string::npos);
    EXPECT_NE(result.err.find("VELLACOR_API_KEY, else VELLA_COR_API_KEY"), std::string::npos);
    EXPECT_NE(result.err.find("--api-key KEY"), std::string::npos);

    // A key file that holds no key line is a key problem too, not a crash.
    std::ofstream(work / ".vellacor") << "SOMETHING_ELSE=1\n";
    // The stream above is a temporary that closes at the end of its statement, so the file is
    // complete before the program starts. It is the only difference from the first run, yet the
    // message changes from "not found" to "not usable".
    auto unusable = Run({"styles"}, WithoutKey());
    EXPECT_EQ(unusable.status, 3) << unusable.err;
    EXPECT_NE(unusable.err.find("holds no usable API key"), std::string::npos) << unusable.err;
}

TEST_F(CliFailuresTest, TheKeyIsFoundWhereTheClientLooksForIt) {
    struct Case {
        const char* name;
        std::filesystem::path keyFile;  // relative to the test root; empty: none
        std::string keyFileText;
        std::vector<std::string> environment;
        std::string workingFolder;      // relative to the test root
    };
    // A std::string copy is needed because kKey is a const char*, which cannot be joined to the
    // literals below with +.
    const std::string key = kKey;
    // The key files cover three forms: NAME=value, NAME: value and JSON. From "work/deep/er" the
    // lookup has to climb two folders to reach the file in "work". In the last row the environment
    // holds a different key from the service's, so the file has to win.
    const std::vector<Case> cases{
        {"first environment variable", {}, {}, {"VELLACOR_API_KEY=" + key}, "work"},
        {"second environment variable", {}, {}, {"VELLA_COR_API_KEY=" + key}, "work"},
        {"second variable when the first is blank", {}, {}, {"VELLACOR_API_KEY=  ", "VELLA_COR_API_KEY=" + key}, "work"},
        {"key file in the working folder", "work/.vellacor", "VELLACOR_API_KEY=" + key + "\n", {}, "work"},
        {"key file above the working folder", "work/.vellacor", "VELLA_COR_API_KEY: " + key + "\n", {}, "work/deep/er"},
        {"JSON key file in the home folder", "home/.vellacor", "{\"apiKey\": \"" + key + "\"}", {}, "work"},
        {"the key file before the environment", "work/.vellacor", "VELLACOR_API_KEY=" + key + "\n",
         {"VELLACOR_API_KEY=some-other-key"}, "work"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share the fixture's folders, so both places are cleared first. Otherwise the
        // file left in "work" by an earlier row could satisfy the home folder row. Removing a file
        // that is not there is no error.
        std::filesystem::remove(work / ".vellacor");
        std::filesystem::remove(home / ".vellacor");
        // The key files sit directly in "work" or "home", which SetUp has already created, so they
        // can be written before the working folder is made.
        if (!c.keyFile.empty()) std::ofstream(root / c.keyFile) << c.keyFileText;
        std::filesystem::create_directories(root / c.workingFolder);
        auto result = Run({"tip"}, WithoutKey(c.environment, root / c.workingFolder));
        EXPECT_EQ(result.status, 0) << result.err;
    }
}

TEST_F(CliFailuresTest, RejectedKeyExitsWithThreeWithoutShowingTheKey) {
    const std::string wrong = "wrong-key-5f2e9";
    for (bool asOption : {true, false}) {
        SCOPED_TRACE(asOption ? "--api-key" : "VELLACOR_API_KEY");
        // Both ways start from WithoutKey, so the fixture's valid key cannot take the place of the
        // wrong one.
        auto result = asOption ? Run({"--api-key", wrong, "history"}, WithoutKey())
                               : Run({"history"}, WithoutKey({"VELLACOR_API_KEY=" + wrong}));
        EXPECT_EQ(result.status, 3) << result.err;
        EXPECT_NE(result.err.find("rejected the API key"), std::string::npos) << result.err;
        // The message names where the key came from, which tells the user what to correct.
        EXPECT_NE(result.err.find(asOption ? "given with --api-key" : "found by the key lookup"), std::string::npos);
        EXPECT_NE(result.err.find("Invalid or missing API key"), std::string::npos) << "the service's reason";
        EXPECT_EQ(result.err.find(wrong), std::string::npos) << result.err;
    }
}

// The JSON escapes in this reply become real control bytes once parsed: ESC ] 0 ; sets a
// terminal's window title up to the BEL, and ESC [2J clears the screen. The program has to turn
// them back into visible text such as \e and \a before printing.
TEST_F(CliFailuresTest, TheServicesReasonForRejectingTheKeyReachesTheTerminalEscaped) {
    support::ScriptedServer service;
    service.Start([](const support::ReceivedRequest&) {
        return support::ScriptedReply{403, R"({"error":"no such key\u001b]0;owned\u0007\u001b[2J"})"};
    });
    // The run keeps the fixture's key, so the status of 3 comes from the 403 reply and not from a
    // failed lookup.
    auto result = Run({"--service", service.BaseUrl(), "history"});
    EXPECT_EQ(result.status, 3) << result.err;
    EXPECT_NE(result.err.find(R"(no such key\e]0;owned\a\e[2J)"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;
}

TEST_F(CliFailuresTest, AHostileRepliesControlCharactersReachTheTerminalEscapedInEveryReport) {
    // Raw bytes, not JSON escapes: the parser's error quotes what it read, and --debug dumps the
    // body. The C1 CSI (U+009B) acts like ESC [ on many terminals and is valid UTF-8, so neither
    // the parser nor the JSON dump escapes it.
    const std::string hostile = "\xc2\x9b" "31m\x1b]0;owned\a";
    struct Case {
        const char* name;
        int status;
        // The first two bodies open a JSON string and never close it, so parsing must fail. The
        // third is a closed object, but with raw control bytes inside its string, which JSON does
        // not allow.
        std::string body;
        std::vector<std::string> arguments;
        std::string expected;
    } cases[] = {
        {"reply that is not JSON", 200, "\"" + hostile, {"history"}, "the service's reply could not be read"},
        {"same, with every response logged", 200, "\"" + hostile, {"--debug", "history"},
         "the service's reply could not be read"},
        {"error reply, logged", 500, R"({"error":"down)" + hostile + "\"}", {"--debug", "--retry", "0", "history"},
         "500"},
    };
    support::ScriptedServer service;
    service.Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Reset swaps the reply on the one running server. The handler refers to the current row,
        // which outlives the Run that uses it.
        service.Reset([&](const support::ReceivedRequest&) { return support::ScriptedReply{c.status, c.body}; });
        // The service address goes in front because it is given before the command, and a row's
        // own arguments may begin with further options such as --debug.
        auto arguments = std::vector<std::string>{"--service", service.BaseUrl()};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        auto result = Run(arguments);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find(c.expected), std::string::npos) << result.err;
        // This is U+009B made visible, followed by the harmless rest. In the hostile text the
        // literal is split after \x9b because the hex escape would otherwise swallow the digits 3
        // and 1.
        EXPECT_NE(result.err.find(R"(\u009b31m)"), std::string::npos) << result.err;
        for (const char* control : {"\x1b", "\a", "\xc2\x9b"}) {
            EXPECT_EQ(result.err.find(control), std::string::npos) << result.err;
        }
    }
}

TEST_F(CliFailuresTest, UnreachableServiceExitsWithOne) {
    const std::string address = "http://127.0.0.1:" + std::to_string(ClosedPort());
    auto result = Run({"--service", address, "status", "1"});
    EXPECT_EQ(result.status, 1) << result.err;
    // The error quotes the full request address, so "status 1" must appear as the path ending in
    // requests/1.
    EXPECT_NE(result.err.find(address + "/api/v1/imagine/requests/1"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("could not be reached"), std::string::npos);

    // --service wins over the environment, with or without a trailing slash.
    auto fromOption = Run({"--service", service_->BaseUrl() + "/", "tip"},
                          WithEnvironment({"VELLACOR_SERVICE_URL=" + address}));
    EXPECT_EQ(fromOption.status, 0) << fromOption.err;
}

TEST_F(CliFailuresTest, DebugLogsEveryResponseWithoutTheKeyAndQuietLogsNothing) {
    auto result = Run({"--debug", "tip"});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_NE(result.err.find("GetOneTipAsync -> [GET:200] " + service_->BaseUrl() + "/api/v1/skybox/get-one-tip-unity Success!"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("\"X-RateLimit-Limit\""), std::string::npos);
    // The default options pass this key to the program, so its absence means that the log left it
    // out, not that there was none to show.
    EXPECT_EQ(result.err.find(kKey), std::string::npos);

    auto plain = Run({"tip"});
    EXPECT_EQ(plain.err, "") << "without --debug a successful command writes nothing to stderr";

    // With --out the command also saves files, so there is more it could report. The short polling
    // interval only keeps the run quick.
    auto quiet = Run({"--quiet", "--polling-interval", "0.02", "generate", "quiet night", "--style", "101", "--out",
                      out.string()});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.err, "") << "--quiet leaves out progress and notes";
    // --quiet affects stderr alone: the result itself must still be on stdout.
    EXPECT_NE(quiet.out.find("prompt:    quiet night"), std::string::npos);
}
