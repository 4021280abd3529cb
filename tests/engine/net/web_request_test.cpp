/*
 * Runs web requests through their whole life against a local server: building, sending, redirects,
 * aborts, destruction and failures. The routes note what arrived in a shared record under a mutex,
 * and a test compares that record with what the request reports on its side. Most tests send one
 * request at a time through Run; the abort and concurrency tests hold the task themselves and
 * drive the main loop until it completes. Where exact bytes on the wire or a broken response
 * matter, a raw server takes the place of the scripted one.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <set>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/net_error.hpp"
#include "engine/net/web_request.hpp"
#include "engine/net/www_form.hpp"
#include "net_fixture.hpp"

using namespace engine;

namespace {
// What the server saw of the last request with a body.
struct Seen {
    // The routes run on the server's threads while the test runs on its own, so the fields below
    // are written under this lock.
    std::mutex mutex;
    std::string method, body, contentType;
    // The X-One values of the last request to /headers, one entry for each header line received.
    std::vector<std::string> headerValues;
    // Each new connection comes from its own client port, so the size of the set tells how many
    // connections were used.
    std::set<int> clientPorts;
    // Counts only routes that call Count; /n, /slow and the two redirect routes do not.
    int requests = 0;
};

class WebRequestTest : public NetTest {
protected:
    // All routes are registered before Start, so none is missing when the first request comes in.
    void SetUp() override {
        NetTest::SetUp();
        auto& s = server.server;
        s.Get(R"(/status/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
            Count(req);
            res.status = std::stoi(req.matches[1]);
            res.set_header("X-Reply", "yes");
            res.set_content("body of " + std::string(req.matches[1]), "text/plain");
        });
        s.Get("/headers", [this](const httplib::Request& req, httplib::Response& res) {
            // Count takes the same mutex, which is not recursive, so it must return before the
            // lock below is taken.
            Count(req);
            std::lock_guard lock(seen.mutex);
            // Cleared for each request, so values of an earlier one cannot pass for new ones.
            seen.headerValues.clear();
            auto range = req.headers.equal_range("X-One");
            for (auto it = range.first; it != range.second; ++it) seen.headerValues.push_back(it->second);
            res.set_header("X-Mixed-Case", "M");
            res.set_header("Set-Thing", "1");
            // A second set_header with the same name adds a line instead of replacing the first,
            // which gives the client a repeated header.
            res.set_header("Set-Thing", "2");
            res.set_content("ok", "text/plain");
        });
        // Reads the raw body (httplib would otherwise parse multipart bodies into parts).
        auto echo = [this](const httplib::Request& req, httplib::Response& res,
                           const httplib::ContentReader& reader) {
            Count(req);
            std::string body;
            // The body comes in pieces, and returning true asks for the next one.
            reader([&](const char* data, std::size_t length) {
                body.append(data, length);
                return true;
            });
            // Taken only after the whole body has been read, so the lock is not held while waiting
            // for the network.
            std::lock_guard lock(seen.mutex);
            seen.method = req.method;
            seen.body = body;
            seen.contentType = req.get_header_value("Content-Type");
            res.set_content(body, "application/octet-stream");
        };
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        // This route sets no content, so the body that comes back is empty, whatever was sent.
        s.Delete("/echo", [this](const httplib::Request& req, httplib::Response&) {
            Count(req);
            std::lock_guard lock(seen.mutex);
            seen.method = req.method;
            seen.body = req.body;
            seen.contentType = req.get_header_value("Content-Type");
        });
        s.Get(R"(/n/(\d+))", [](const httplib::Request& req, httplib::Response& res) {
            res.set_content("n=" + std::string(req.matches[1]), "text/plain");
        });
        s.Get("/redirect", [](const httplib::Request&, httplib::Response& res) {
            res.set_header("X-Hop", "first");
            res.set_redirect("/status/200");
        });
        s.Get("/redirect-to-file", [](const httplib::Request&, httplib::Response& res) {
            // If this redirect were followed, the body would hold text from the local machine
            // instead of nothing.
            res.set_redirect("file:///etc/hostname");
        });
        s.Get("/port", [this](const httplib::Request& req, httplib::Response& res) {
            Count(req);
            res.set_content("p", "text/plain");
        });
        server.AddSlowStream("/slow");
        server.Start();
    }

    // Takes the lock itself, so it must not be called while seen.mutex is held.
    void Count(const httplib::Request& req) {
        std::lock_guard lock(seen.mutex);
        ++seen.requests;
        seen.clientPorts.insert(req.remote_port);
    }

    // The cast is unchecked: it holds only for requests whose download handler is a buffer or
    // derives from one.
    std::string Body(WebRequest& request) {
        return static_cast<DownloadHandlerBuffer*>(request.GetDownloadHandler())->Text();
    }

    TestServer server;
    Seen seen;
};

// Codes of 400 and above are protocol errors, with the status line as error text; the lower ones
// here succeed with an empty text. Either way the body and the headers can be read.
TEST_F(WebRequestTest, StatusDecidesTheOutcomeAndTheBodyIsKept) {
    struct Case {
        int status;
        WebRequestResult result;
        std::string error;
    };
    const Case cases[] = {
        {200, WebRequestResult::Success, ""},
        {302, WebRequestResult::Success, ""},  // a redirect without Location ends there
        {201, WebRequestResult::Success, ""},
        {400, WebRequestResult::ProtocolError, "HTTP/1.1 400 Bad Request"},
        {404, WebRequestResult::ProtocolError, "HTTP/1.1 404 Not Found"},
        {500, WebRequestResult::ProtocolError, "HTTP/1.1 500 Internal Server Error"},
    };
    for (const auto& c : cases) {
        auto request = WebRequest::Get(server.Url("/status/" + std::to_string(c.status)));
        Run(*request);
        EXPECT_EQ(request->Result(), c.result) << c.status;
        EXPECT_EQ(request->ResponseCode(), c.status);
        EXPECT_EQ(request->Error(), c.error) << c.status;
        EXPECT_EQ(Body(*request), "body of " + std::to_string(c.status));
        EXPECT_EQ(request->GetResponseHeader("x-reply"), "yes");
    }
}

TEST_F(WebRequestTest, RequestHeadersAreReplacedByNameWithoutRegardToCase) {
    auto request = WebRequest::Get(server.Url("/headers"));
    request->SetRequestHeader("X-One", "first");
    request->SetRequestHeader("User-Agent", "com.vellacor.sdk");
    request->SetRequestHeader("x-one", "second");
    // Three calls leave two headers, since "x-one" replaced "X-One" and the user agent was left
    // alone.
    EXPECT_EQ(request->RequestHeaders().size(), 2u);
    EXPECT_EQ(request->GetRequestHeader("X-ONE"), "second");
    EXPECT_EQ(request->GetRequestHeader("Missing"), std::nullopt);
    Run(*request);
    ASSERT_EQ(request->Result(), WebRequestResult::Success);
    // Exactly one value may arrive; sending both spellings would give two entries here.
    EXPECT_EQ(seen.headerValues, std::vector<std::string>{"second"});
}

TEST_F(WebRequestTest, ResponseHeadersInOrderOfArrivalLookedUpWithoutCase) {
    auto request = WebRequest::Get(server.Url("/headers"));
    Run(*request);
    EXPECT_EQ(request->GetResponseHeader("x-mixed-case"), "M");
    // The body "ok" has 2 bytes.
    EXPECT_EQ(request->GetResponseHeader("CONTENT-LENGTH"), "2");
    std::vector<std::string> things;
    for (const auto& [name, value] : request->ResponseHeaders()) {
        // The exact comparison works because the list keeps the names as the server spelled them;
        // only the lookup ignores case.
        if (name == "Set-Thing") things.push_back(value);
    }
    EXPECT_EQ(things, (std::vector<std::string>{"1", "2"}));
    // With a repeated header the lookup gives the last value, while the list above holds both.
    EXPECT_EQ(request->GetResponseHeader("set-thing"), "2");
}

TEST_F(WebRequestTest, InvalidHeadersFailBeforeAnythingIsSent) {
    struct Case {
        const char* why;
        std::string name, value;
    };
    // A line break in a value would start a header of its own. Content-Length and
    // Transfer-Encoding are refused in any case, since they describe the body that is really sent.
    // The NUL case passes its length, as the literal would otherwise end after 'a'.
    const Case cases[] = {
        {"empty name", "", "v"},
        {"space in name", "Bad Name", "v"},
        {"colon in name", "Bad:Name", "v"},
        {"CR in name", "Na\rme", "v"},
        {"header injection", "X-Ok", "a\r\nInjected: yes"},
        {"bare LF", "X-Ok", "a\nb"},
        {"NUL", "X-Ok", std::string("a\0b", 3)},
        {"other control", "X-Ok", "a\x01"},
        {"framing header", "Content-Length", "5"},
        {"framing header, other case", "transfer-encoding", "chunked"},
    };
    for (const auto& c : cases) {
        auto request = WebRequest::Get(server.Url("/headers"));
        // A plain try block, because the message has to be examined too and not only the type of
        // the exception.
        try {
            request->SetRequestHeader(c.name, c.value);
            ADD_FAILURE() << "accepted: " << c.why;
        } catch (const NetError& error) {
            EXPECT_FALSE(std::string(error.what()).empty()) << c.why;
        }
        // A refused header must leave the request as it was, not half changed.
        EXPECT_TRUE(request->RequestHeaders().empty()) << c.why;
    }
    EXPECT_EQ(seen.requests, 0);
    // A refused value is never quoted back: header values carry keys.
    try {
        WebRequest::Get(server.Url("/"))->SetRequestHeader("x-api-key", "secret-key-123\n");
        ADD_FAILURE() << "accepted a key with a line feed";
    } catch (const NetError& error) {
        EXPECT_EQ(std::string(error.what()).find("secret-key-123"), std::string::npos) << error.what();
        // The message still names the header, so the caller can tell which one was refused.
        EXPECT_NE(std::string(error.what()).find("x-api-key"), std::string::npos) << error.what();
    }
    // Tabs, obs-text and empty values are legal.
    auto request = WebRequest::Get(server.Url("/headers"));
    request->SetRequestHeader("X-One", "a\tb \xC3\xA9");
    request->SetRequestHeader("X-Empty", "");
    Run(*request);
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(seen.headerValues, std::vector<std::string>{"a\tb \xC3\xA9"});
}

// The constructor checks the method, so these fail before there is anything to send. The match is
// exact: "get" in lower case is refused, and so is a valid name followed by a line break.
TEST_F(WebRequestTest, UnknownMethodsAreRejected) {
    for (const char* method : {"PATCH", "get", "", "GET\r\n"}) {
        EXPECT_THROW(WebRequest(server.Url("/"), method), NetError) << method;
    }
}

TEST_F(WebRequestTest, BodiesArriveByteForByte) {
    std::vector<std::uint8_t> binary(256 * 4);
    // 7 is odd, so each run of 256 steps gives every byte value once; index 37 gives 259, stored
    // as 3. The zeros would expose code that treats the body as a C string.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i * 7);
    std::string binaryText(binary.begin(), binary.end());

    WWWForm encoded;
    // Both the name and the value need escaping: the space becomes %20 and the '&' becomes %26, or
    // else it would split the field in two.
    encoded.AddField("a b", "c&d");

    struct Case {
        const char* name;
        std::unique_ptr<WebRequest> request;
        std::string method, body, contentType;
    };
    // Filled with push_back because a case owns its request through a unique_ptr, and an
    // initializer list would have to copy it.
    std::vector<Case> cases;
    cases.push_back({"json post", WebRequest::Post(server.Url("/echo"), R"({"id":"x"})", "application/json"),
                     "POST", R"({"id":"x"})", "application/json"});
    cases.push_back({"put of all byte values", WebRequest::Put(server.Url("/echo"), binary, "application/x-raw"),
                     "PUT", binaryText, "application/x-raw"});
    cases.push_back({"url-encoded form", WebRequest::Post(server.Url("/echo"), encoded), "POST",
                     "a%20b=c%26d", "application/x-www-form-urlencoded"});
    cases.push_back({"empty form", WebRequest::Post(server.Url("/echo"), WWWForm()), "POST", "",
                     "application/x-www-form-urlencoded"});
    auto raw = std::make_unique<WebRequest>(server.Url("/echo"), "POST");
    // The handler is given no content type, so the request must send application/octet-stream.
    raw->SetUploadHandler(std::make_unique<UploadHandler>(std::vector<std::uint8_t>{1, 2}));
    raw->SetDownloadHandler(std::make_unique<DownloadHandlerBuffer>());
    cases.push_back({"upload without a type", std::move(raw), "POST", "\x01\x02", "application/octet-stream"});
    // No upload handler at all. libcurl adds a form content type to a post by default, and here
    // the server must see none.
    auto bare = std::make_unique<WebRequest>(server.Url("/echo"), "POST");
    bare->SetDownloadHandler(std::make_unique<DownloadHandlerBuffer>());
    cases.push_back({"post without body or type", std::move(bare), "POST", "", ""});
    cases.push_back({"delete", WebRequest::Delete(server.Url("/echo")), "DELETE", "", ""});

    for (auto& c : cases) {
        // Must come before the lock: the route needs the mutex to answer, so holding it here would
        // block the request until the time-out.
        Run(*c.request);
        ASSERT_EQ(c.request->Result(), WebRequestResult::Success) << c.name << ": " << c.request->Error();
        std::lock_guard lock(seen.mutex);
        EXPECT_EQ(seen.method, c.method) << c.name;
        EXPECT_EQ(seen.body, c.body) << c.name;
        EXPECT_EQ(seen.contentType, c.contentType) << c.name;
        // The echo checks the way back as well: upload and download must give the same bytes.
        EXPECT_EQ(Body(*c.request), c.body) << c.name;
    }
}

// httplib takes multipart bodies apart, so a raw server records the bytes as they came.
TEST_F(WebRequestTest, MultipartFormsGoOutByteForByte) {
    // The PNG signature contains CR, LF and a byte above 0x7F, and a zero follows, so any text
    // conversion or cut at a NUL would show.
    std::vector<std::uint8_t> png = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0, 1, 2, 0xFF};
    WWWForm form;
    form.AddField("prompt", "snowy peaks");
    form.AddBinaryData("control_image", png);
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    auto request = WebRequest::Post(raw.Url("/skybox"), form);
    Run(*request);
    ASSERT_EQ(request->Result(), WebRequestResult::Success) << request->Error();
    std::string seenRequest = raw.LastRequest();
    // Steps over the blank line. The head keeps it, so even the last header is followed by the
    // line end that the searches below include.
    auto bodyStart = seenRequest.find("\r\n\r\n") + 4;
    std::string head = seenRequest.substr(0, bodyStart);
    // Taken from the same form that was sent, since the boundary in the body and the one in the
    // header must agree.
    auto body = form.Data();
    EXPECT_EQ(seenRequest.substr(bodyStart), std::string(body.begin(), body.end()));
    EXPECT_NE(head.find("\r\nContent-Type: multipart/form-data; boundary=\"" + form.Boundary() +
                        "\"\r\n"),
              std::string::npos)
        << head;
    EXPECT_NE(head.find("\r\nContent-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos)
        << head;
    // With an Expect header the client would hold back the body and wait for an interim answer
    // first.
    EXPECT_EQ(head.find("Expect:"), std::string::npos) << head;
}

TEST_F(WebRequestTest, RedirectsAreFollowedAndOnlyTheFinalHeadersKept) {
    auto request = WebRequest::Get(server.Url("/redirect"));
    Run(*request);
    EXPECT_EQ(request->Result(), WebRequestResult::Success);
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_EQ(Body(*request), "body of 200");
    // X-Hop came with the redirect itself, so the headers of a hop must be dropped when the next
    // response begins.
    EXPECT_EQ(request->GetResponseHeader("X-Hop"), std::nullopt);
    EXPECT_EQ(request->GetResponseHeader("X-Reply"), "yes");
}

// libcurl does not follow redirects to file addresses by default, and the request must keep it
// that way even though it accepts such an address when given directly. The outcome is a failure,
// not a success with an empty body.
TEST_F(WebRequestTest, ARedirectCannotReachLocalFiles) {
    auto request = WebRequest::Get(server.Url("/redirect-to-file"));
    Run(*request);
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_TRUE(Body(*request).empty());
}

// Each request ends before the next begins, so the connection is free again each time. A new
// connection would add a second port to the set.
TEST_F(WebRequestTest, SequentialRequestsReuseOneConnection) {
    for (int i = 0; i < 5; ++i) {
        auto request = WebRequest::Get(server.Url("/port"));
        Run(*request);
        ASSERT_EQ(request->Result(), WebRequestResult::Success);
    }
    EXPECT_EQ(seen.clientPorts.size(), 1u);
}

// A handler that sends a second request as the first body arrives (curl is inside its write
// callback then).
class SendingHandler : public DownloadHandlerBuffer {
public:
    explicit SendingHandler(std::string url) : url_(std::move(url)) {}
    void OnData(std::span<const std::uint8_t> chunk) override {
        // The base class stores the chunk first, so this handler's own body stays complete.
        DownloadHandlerBuffer::OnData(chunk);
        // A body may come in several chunks; only the first one sends the second request.
        if (second) return;
        second = WebRequest::Get(url_);
        // libcurl refuses to add a transfer from inside one of its callbacks, so this send has to
        // be put off until the callback has returned.
        secondTask = second->SendWebRequest();
    }
    // Owned by the handler, which the first request owns in turn, so the first request must live
    // until this one is finished.
    std::unique_ptr<WebRequest> second;
    Task<void> secondTask;

private:
    std::string url_;
};

TEST_F(WebRequestTest, ARequestSentFromADownloadHandlerRuns) {
    auto first = std::make_unique<WebRequest>(server.Url("/n/1"), "GET");
    auto handler = std::make_unique<SendingHandler>(server.Url("/n/2"));
    // Ownership moves to the request below; this pointer stays usable as long as that request
    // lives.
    auto* sending = handler.get();
    first->SetDownloadHandler(std::move(handler));
    Run(*first);
    EXPECT_EQ(first->Result(), WebRequestResult::Success) << first->Error();
    EXPECT_EQ(Body(*first), "n=1");
    ASSERT_TRUE(sending->second);
    // Run waited for the first request only. The second may still be on its way and needs the loop
    // to go on running.
    ASSERT_TRUE(MainThread::RunUntil([&] { return sending->secondTask.IsCompleted(); },
                                     std::chrono::seconds(20)));
    EXPECT_EQ(sending->second->Result(), WebRequestResult::Success) << sending->second->Error();
    EXPECT_EQ(Body(*sending->second), "n=2");
}

// All 16 are sent before the loop is driven. Each address returns its own number, so bodies
// swapped between transfers would be noticed.
TEST_F(WebRequestTest, ConcurrentRequestsAllComplete) {
    std::vector<std::unique_ptr<WebRequest>> requests;
    std::vector<Task<void>> tasks;
    for (int i = 0; i < 16; ++i) {
        requests.push_back(WebRequest::Get(server.Url("/n/" + std::to_string(i))));
        tasks.push_back(requests.back()->SendWebRequest());
    }
    ASSERT_TRUE(MainThread::RunUntil([&] {
        for (auto& task : tasks) {
            if (!task.IsCompleted()) return false;
        }
        return true;
    }));
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(requests[i]->ResponseCode(), 200);
        EXPECT_EQ(Body(*requests[i]), "n=" + std::to_string(i));
    }
}

TEST_F(WebRequestTest, AbortWhileTheBodyStreams) {
    auto request = WebRequest::Get(server.Url("/slow"));
    auto task = request->SendWebRequest();
    // Waits for the first bytes, so the abort meets a transfer that is really under way.
    ASSERT_TRUE(MainThread::RunUntil([&] { return request->DownloadedBytes() > 0; }));
    EXPECT_FALSE(request->IsDone());
    request->Abort();
    // A second abort must change nothing.
    request->Abort();
    // The request counts as done at once, whereas its task completes only when the loop runs
    // again.
    EXPECT_TRUE(request->IsDone());
    ASSERT_TRUE(MainThread::RunUntil([&] { return task.IsCompleted(); }));
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Request aborted");
    // The limit is 512000 bytes; the count must stay below it because the transfer was stopped.
    EXPECT_LT(request->DownloadedBytes(), 500u * 1024u);
}

TEST_F(WebRequestTest, AbortFromAnotherThread) {
    auto request = WebRequest::Get(server.Url("/slow"));
    auto task = request->SendWebRequest();
    std::thread watcher([&] {
        // Also ends when the request is done, so a request that fails without any data cannot keep
        // the thread waiting forever.
        while (request->DownloadedBytes() == 0 && !request->IsDone()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < 3; ++i) request->Abort();
    });
    // The outcome is stored and asserted after the join. Leaving the test with the thread still
    // joinable would end the whole program.
    bool finished = MainThread::RunUntil([&] { return task.IsCompleted(); });
    watcher.join();
    ASSERT_TRUE(finished);
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Request aborted");
}

// Sending still gives a task that completes, with the same error text as a later abort. The /port
// route counts its requests, so a count of 0 shows that nothing went out.
TEST_F(WebRequestTest, AbortBeforeSendingSendsNothing) {
    auto request = WebRequest::Get(server.Url("/port"));
    request->Abort();
    Run(*request);
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    EXPECT_EQ(request->Error(), "Request aborted");
    EXPECT_EQ(seen.requests, 0);
}

TEST_F(WebRequestTest, DestroyingARequestInFlightIsSafe) {
    // Declared outside the block, so the task outlives its request. It must still complete, or
    // code waiting for it would hang.
    Task<void> task;
    {
        auto request = WebRequest::Get(server.Url("/slow"));
        task = request->SendWebRequest();
        ASSERT_TRUE(MainThread::RunUntil([&] { return request->DownloadedBytes() > 0; }));
    }
    ASSERT_TRUE(MainThread::RunUntil([&] { return task.IsCompleted(); }));
    // The loop goes on serving new requests.
    auto next = WebRequest::Get(server.Url("/status/200"));
    Run(*next);
    EXPECT_EQ(next->Result(), WebRequestResult::Success);
}

TEST_F(WebRequestTest, MisuseFailsTheTaskOrThrows) {
    auto request = WebRequest::Get(server.Url("/status/200"));
    Run(*request);
    // A request can be sent once. The second send does not throw by itself: it returns a task that
    // has already failed, and Result throws the error.
    auto again = request->SendWebRequest();
    ASSERT_TRUE(again.IsFaulted());
    EXPECT_THROW(again.Result(), NetError);
    // Unlike a second send, changing a request after it was sent throws directly.
    EXPECT_THROW(request->SetRequestHeader("X-Late", "1"), NetError);
    EXPECT_THROW(request->SetDownloadHandler(nullptr), NetError);
}

TEST_F(WebRequestTest, ConnectionRefusedGivesCurlsText) {
    auto request = WebRequest::Get("http://127.0.0.1:" + std::to_string(FreeLoopbackPort()) + "/");
    Run(*request);
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    // No response arrived, so there is no status code and it stays 0.
    EXPECT_EQ(request->ResponseCode(), 0);
    // Leaves out the first letter, so the check holds for "Connect" as well as "connect".
    EXPECT_NE(request->Error().find("onnect"), std::string::npos) << request->Error();
}

// Get accepts any text as an address; a bad one shows only when the request runs, as a result with
// an error text and not as an exception.
TEST_F(WebRequestTest, MalformedAndUnsupportedAddressesAreConnectionErrors) {
    for (const char* url : {"not an address", "ftp://127.0.0.1/file", "gopher://x/"}) {
        auto request = WebRequest::Get(url);
        Run(*request);
        EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError) << url;
        EXPECT_FALSE(request->Error().empty()) << url;
    }
}

TEST_F(WebRequestTest, AServerThatClosesMidBodyGivesAConnectionError) {
    // 1000 bytes are announced and 100 are sent, which leaves the 900 that the error text must
    // mention.
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + std::string(100, 'x'));
    auto request = WebRequest::Get(raw.Url("/"));
    Run(*request);
    EXPECT_EQ(request->Result(), WebRequestResult::ConnectionError);
    // The status had arrived before the break, so it stays readable although the request failed.
    EXPECT_EQ(request->ResponseCode(), 200);
    EXPECT_NE(request->Error().find("900 bytes remaining"), std::string::npos) << request->Error();
}
}  // namespace
