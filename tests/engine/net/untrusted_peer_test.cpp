// What a server cannot make a request do: carry a secret header to another origin on a
// redirect, read a local file, or hold the request past its whole time by trickling its body.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/web_request.hpp"
#include "net_fixture.hpp"
#include "tests/support/temp_folder.hpp"

using namespace engine;

namespace {

class UntrustedPeerTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        // The first script can be installed before the second server runs, because it asks for the
        // second one's address only when a /go/ request arrives.
        first.Start(Redirects());
        second.Start(Redirects());
    }

    // /go/<status>/<where>: a redirect of that status to the other server ("b") or to the first
    // ("a"), both ending at /landed, which answers "{}".
    support::ScriptedServer::Script Redirects() {
        return [this](const support::ReceivedRequest& request) {
            support::ScriptedReply reply;
            if (request.path.starts_with("/go/")) {
                // In "/go/302/b" the status is the three characters from position 4. The paths
                // must keep this shape, as std::stoi throws on anything that is not a number.
                reply.status = std::stoi(request.path.substr(4, 3));
                reply.headers.emplace("Location", (request.path.ends_with("/b") ? second : first).Url("/landed"));
                // Differs from the "{}" of /landed, so a test can tell whether the redirect's body
                // slipped into the answer.
                reply.body = "redirect body";
            }
            return reply;
        };
    }

    std::unique_ptr<WebRequest> Secretive(const std::string& url, const std::string& method) {
        auto request = method == "POST" ? WebRequest::Post(url, "the body", "text/plain")
                                        : WebRequest::Get(url);
        // Three kinds of header: x-api-key is tied to its origin by an explicit call,
        // Authorization is expected to be held back without one, and X-Plain is the control that
        // should follow any redirect.
        request->SetRequestHeader("x-api-key", "secret");
        request->BindHeaderToOrigin("x-api-key");
        request->SetRequestHeader("Authorization", "Bearer secret");
        request->SetRequestHeader("X-Plain", "kept");
        return request;
    }

    support::ScriptedServer first;
    support::ScriptedServer second;
};

TEST_F(UntrustedPeerTest, SecretHeadersStayWithTheirOriginAcrossRedirects) {
    struct Case {
        const char* name;
        std::string path;
        std::string method;
        // Must agree with the last letter of the path: true for "/b", false for "/a". It picks
        // both the server to look at and whether the secrets should be there.
        bool otherOrigin;
        std::string landedMethod;
        std::string landedBody;
    };
    // 301, 302 and 303 turn a POST into a GET without a body, while 307 and 308 repeat the method
    // and the body. The same-origin rows guard against dropping the secrets on every redirect.
    const Case cases[] = {
        {"302 to the same origin", "/go/302/a", "GET", false, "GET", ""},
        {"302 to another port", "/go/302/b", "GET", true, "GET", ""},
        {"301 to another port", "/go/301/b", "GET", true, "GET", ""},
        {"302 after a POST becomes a GET", "/go/302/b", "POST", true, "GET", ""},
        {"303 after a POST becomes a GET", "/go/303/a", "POST", false, "GET", ""},
        {"307 repeats the POST", "/go/307/b", "POST", true, "POST", "the body"},
        {"308 repeats the POST", "/go/308/a", "POST", false, "POST", "the body"},
    };
    for (const auto& c : cases) {
        first.Reset(Redirects());
        second.Reset(Redirects());
        auto request = Secretive(first.Url(c.path), c.method);
        Run(*request);
        ASSERT_EQ(request->Result(), WebRequestResult::Success) << c.name << ": " << request->Error();
        auto& landedOn = c.otherOrigin ? second : first;
        const auto requests = landedOn.Requests();
        ASSERT_FALSE(requests.empty()) << c.name;
        // On a same-origin redirect the first server has also seen the /go/ request, so the last
        // entry is the one that landed.
        const auto& landed = requests.back();
        EXPECT_EQ(landed.path, "/landed") << c.name;
        EXPECT_EQ(landed.method, c.landedMethod) << c.name;
        EXPECT_EQ(landed.body, c.landedBody) << c.name;
        EXPECT_EQ(landed.Header("X-Plain"), "kept") << c.name;
        // Checked both ways: the secrets must be missing on the other origin and still present on
        // the same one.
        EXPECT_EQ(landed.HasHeader("x-api-key"), !c.otherOrigin) << c.name;
        EXPECT_EQ(landed.HasHeader("Authorization"), !c.otherOrigin) << c.name;
        // The redirect's own body is not the answer.
        EXPECT_EQ(static_cast<DownloadHandlerBuffer*>(request->GetDownloadHandler())->Text(), "{}") << c.name;
    }
}

TEST_F(UntrustedPeerTest, LocalFilesAreReadOnlyWhenTheProgramAllowsIt) {
    support::TempFolder folder;
    const auto file = folder.Path() / "private.txt";
    std::ofstream(file) << "private";
    auto redirecting = support::ScriptedServer();
    // Answers any path with a redirect to the local file, so the server and not the program picks
    // the file address.
    redirecting.Start([&](const support::ReceivedRequest&) {
        support::ScriptedReply reply;
        reply.status = 302;
        reply.headers.emplace("Location", "file://" + file.string());
        return reply;
    });
    struct Case {
        const char* name;
        std::string url;
        bool allowed;
        bool read;
    };
    // Schemes are case-insensitive, hence the row in capitals. The fourth row shows that the
    // permission covers only the address the program itself gives: even with local files allowed,
    // a redirect to one is refused.
    const Case cases[] = {
        {"a file address", "file://" + file.string(), false, false},
        {"in capitals", "FILE://" + file.string(), false, false},
        {"a redirect to a file", redirecting.Url("/x"), false, false},
        {"a redirect to a file, local files allowed", redirecting.Url("/x"), true, false},
        {"a file address, allowed", "file://" + file.string(), true, true},
    };
    for (const auto& c : cases) {
        auto request = WebRequest::Get(c.url);
        request->SetLocalFileAllowed(c.allowed);
        Run(*request);
        const auto text = static_cast<DownloadHandlerBuffer*>(request->GetDownloadHandler())->Text();
        if (c.read) {
            EXPECT_EQ(request->Result(), WebRequestResult::Success) << c.name << ": " << request->Error();
            EXPECT_EQ(text, "private") << c.name;
        } else {
            EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError) << c.name;
            // The error alone would not prove that nothing was read, so the handler must also be
            // empty.
            EXPECT_EQ(text, "") << c.name;
        }
    }
}

TEST_F(UntrustedPeerTest, ARedirectsEndlessBodyIsNoWayPastTheByteCap) {
    // The body of a redirect is dropped, not handed to the download handler: without a cap of
    // its own a peer could keep a request reading for ever.
    support::ScriptedServer endless;
    endless.server.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
        res.status = 302;
        res.set_header("Location", endless.Url("/landed"));
        res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
            const std::string block(64 * 1024, 'x');
            // 64 GiB in 64 KiB blocks is 1048576 writes, endless for this purpose. The loop also
            // ends as soon as the client hangs up, so the server's thread is not kept busy. The
            // ull suffix matters, as 64 << 30 does not fit in an int.
            for (std::uint64_t sent = 0; sent < (64ull << 30) && sink.is_writable(); sent += block.size()) {
                if (!sink.write(block.data(), block.size())) break;
            }
            sink.done();
            return true;
        });
    });
    endless.server.Get("/landed", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("{}", "application/json");
    });
    endless.Start();
    auto request = WebRequest::Get(endless.Url("/endless"));
    // Replaces the request's handler with one capped at 1 MiB. That cap never sees these bytes,
    // which is the point of the test.
    request->SetDownloadHandler(std::make_unique<DownloadHandlerBuffer>(1u << 20));
    Run(*request);
    EXPECT_EQ(request->Result(), WebRequestResult::DataProcessingError) << request->Error();
    EXPECT_TRUE(request->BodyTooLarge());
    // The handler's own message speaks of "The response", so the word "redirect" shows that the
    // other limit stopped the transfer.
    EXPECT_NE(request->Error().find("redirect"), std::string::npos) << request->Error();
}

TEST_F(UntrustedPeerTest, ATrickledBodyEndsAtTheRequestsWholeTime) {
    support::ScriptedServer trickling;
    trickling.server.Get("/trickle", [](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](std::size_t, httplib::DataSink& sink) {
            // 600 bytes at 100 ms each take about 60 seconds. Something arrives all the time, so a
            // check for a silent connection would not trigger; only a limit on the whole time can
            // end it.
            for (int i = 0; i < 600 && sink.is_writable(); ++i) {
                if (!sink.write("x", 1)) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            sink.done();
            return true;
        });
    });
    trickling.Start();
    // The same 1.5 seconds are set once on the request itself and once for the whole process, and
    // both must end the same way.
    for (const bool processWide : {false, true}) {
        auto request = WebRequest::Get(trickling.Url("/trickle"));
        if (processWide) {
            WebRequest::SetTimeouts({30, 120, 1.5});
        } else {
            request->SetTimeLimit(1.5);
        }
        Run(*request);
        // The process-wide setting outlives this request, so it is put back at once or later tests
        // would inherit the 1.5 seconds. A failed assertion inside Run returns only from Run, so
        // this line is still reached.
        WebRequest::SetTimeouts({});
        EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError) << processWide;
        EXPECT_NE(request->Error().find("timed out"), std::string::npos) << request->Error();
        // About 15 bytes fit into 1.5 seconds; all 600 would mean the body ran to its end.
        EXPECT_LT(request->DownloadedBytes(), 600u);
    }
}

}  // namespace
