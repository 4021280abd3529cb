// The network loop reuses curl handles from one request to the next (requests one after another
// get the same handle back). These cases send very different requests in a row and check the
// bytes that reached the server: nothing of a request may show up in the one after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/net/download_handler_buffer.hpp"
#include "engine/net/web_request.hpp"
#include "net_fixture.hpp"
#include "tests/support/temp_folder.hpp"

using namespace engine;

namespace {
// A request as the server received it.
struct Received {
    // The first line without its line break, such as "GET /b HTTP/1.1".
    std::string requestLine;
    // Being a set, it ignores order and holds a repeated header once; steps compare it whole, so
    // one extra name is enough to fail.
    std::set<std::string> headerNames;  // lower case
    std::string contentLength;          // empty when absent
    std::string body;
};

// Splits a raw request at the first blank line. Input without one gives an empty Received, whose
// request line matches no step that should reach the server. The body is taken as it stands, with
// no decoding.
Received Parse(const std::string& raw) {
    Received out;
    auto headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos) return out;
    // The + 2 keeps the line break of the last header, so the find in the loop succeeds for each
    // line. Without it the last search would return npos, and end + 2 would wrap round to 1 and
    // start the scan again.
    std::string head = raw.substr(0, headEnd + 2);
    out.body = raw.substr(headEnd + 4);
    std::size_t lineEnd = head.find("\r\n");
    out.requestLine = head.substr(0, lineEnd);
    for (std::size_t start = lineEnd + 2; start < head.size();) {
        std::size_t end = head.find("\r\n", start);
        std::string line = head.substr(start, end - start);
        start = end + 2;
        std::string name = line.substr(0, line.find(':'));
        // The lambda takes unsigned char because std::tolower is undefined for negative values,
        // which a plain char may hold.
        std::transform(name.begin(), name.end(), name.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        // Expects one space after the colon: in "Content-Length: 6" the colon is at 14 and the
        // value starts at 16.
        if (name == "content-length") out.contentLength = line.substr(line.find(':') + 2);
        out.headerNames.insert(name);
    }
    return out;
}

class PooledHandleTest : public NetTest {};

TEST_F(PooledHandleTest, ARequestCarriesNothingOfTheOneBefore) {
    // The reply closes the connection, so the next step has to connect afresh.
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    support::TempFolder temp("pooled-handle");
    auto file = temp / "body.txt";
    std::ofstream(file, std::ios::binary) << "from the file";

    // The order of the rows is part of the test: each is chosen for what the row before it could
    // leave behind, such as a body, a method or a header.
    struct Step {
        const char* name;
        std::function<std::unique_ptr<WebRequest>()> make;
        // Expected at the server; a step with an empty request line does not reach it.
        std::string requestLine;
        std::set<std::string> headerNames;
        std::string contentLength, body;
        std::string response = "ok";
    };
    // What a GET or DELETE should carry when no header is set. X-Leak, Content-Type or
    // Content-Length left over from an earlier step would make the sets differ.
    const std::set<std::string> plain = {"host", "accept"};
    const Step steps[] = {
        {"post with body and headers",
         [&] {
             // "secret" is 6 bytes, hence the expected length.
             auto request = WebRequest::Post(raw.Url("/a"), "secret", "application/json");
             request->SetRequestHeader("X-Leak", "1");
             return request;
         },
         "POST /a HTTP/1.1", {"host", "accept", "content-type", "content-length", "x-leak"}, "6",
         "secret"},
        {"get after a post", [&] { return WebRequest::Get(raw.Url("/b")); }, "GET /b HTTP/1.1",
         plain, "", ""},
        {"put with body and headers",
         [&] {
             auto request = WebRequest::Put(raw.Url("/c"), {1, 2, 3}, "application/x-raw");
             request->SetRequestHeader("X-Leak", "2");
             return request;
         },
         "PUT /c HTTP/1.1", {"host", "accept", "content-type", "content-length", "x-leak"}, "3",
         "\x01\x02\x03"},
        {"delete after a put", [&] { return WebRequest::Delete(raw.Url("/d")); },
         "DELETE /d HTTP/1.1", plain, "", ""},
        {"get after a delete", [&] { return WebRequest::Get(raw.Url("/e")); }, "GET /e HTTP/1.1",
         plain, "", ""},
        {"post without a body after a get",
         [&] {
             // Built by hand to get a POST with no body and no content type. It needs its own
             // buffer handler because the loop reads the answer through one.
             auto request = std::make_unique<WebRequest>(raw.Url("/f"), "POST");
             request->SetDownloadHandler(std::make_unique<DownloadHandlerBuffer>());
             return request;
         },
         "POST /f HTTP/1.1", {"host", "accept", "content-length"}, "0", ""},
        {"get with an empty header after a post",
         [&] {
             // To curl, a header line with nothing after the colon means "remove this header", so
             // an empty value needs a form of its own to reach the server.
             auto request = WebRequest::Get(raw.Url("/g"));
             request->SetRequestHeader("X-Empty", "");
             return request;
         },
         "GET /g HTTP/1.1", {"host", "accept", "x-empty"}, "", ""},
        {"post before a file read",
         [&] { return WebRequest::Post(raw.Url("/h"), "not for the file", "text/plain"); },
         "POST /h HTTP/1.1", {"host", "accept", "content-type", "content-length"}, "16",
         "not for the file"},
        {"file read after a post",
         [&] {
             // Follows a POST on purpose: leftover upload settings could send its 16-byte body at
             // the file or ask the server instead.
             auto request = WebRequest::Get("file://" + file.string());
             request->SetLocalFileAllowed(true);
             return request;
         },
         "",
         {}, "", "", "from the file"},
        {"get after a file read", [&] { return WebRequest::Get(raw.Url("/i")); },
         "GET /i HTTP/1.1", plain, "", ""},
    };

    for (const auto& step : steps) {
        std::string before = raw.LastRequest();
        auto request = step.make();
        // Each request is finished before the next is made, which is what lets the same handle
        // come round again.
        Run(*request);
        ASSERT_EQ(request->Result(), WebRequestResult::Success) << step.name << ": " << request->Error();
        EXPECT_EQ(static_cast<DownloadHandlerBuffer*>(request->GetDownloadHandler())->Text(),
                  step.response)
            << step.name;
        if (step.requestLine.empty()) {
            // The server must still hold the previous step's request, which shows that the file
            // read never contacted it.
            EXPECT_EQ(raw.LastRequest(), before) << step.name;
            continue;
        }
        Received got = Parse(raw.LastRequest());
        EXPECT_EQ(got.requestLine, step.requestLine) << step.name;
        EXPECT_EQ(got.headerNames, step.headerNames) << step.name << "\n" << raw.LastRequest();
        EXPECT_EQ(got.contentLength, step.contentLength) << step.name;
        EXPECT_EQ(got.body, step.body) << step.name;
    }
    // The read left the file as it was.
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "from the file");
    std::filesystem::remove(file);
}
}  // namespace
