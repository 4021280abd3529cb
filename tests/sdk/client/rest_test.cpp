/*
 * Runs the Rest calls against a local ClientServer and compares both ends: the RestResponse the
 * caller gets and the request the server recorded. HTTP errors, an unreachable host, a send that
 * raises and a cancelled request come back as unsuccessful responses; a bad header name is raised
 * from the task instead, before anything is sent. The form tests also check the readable copy of
 * the request body, which for a multipart form differs from what went over the wire.
 */
#include "sdk/client/rest.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/io/file_system.hpp"
#include "engine/net/net_error.hpp"
#include "engine/net/web_request.hpp"
#include "engine/net/www_form.hpp"
#include "sdk/client/base_response.hpp"
#include "tests/sdk/client/client_fixture.hpp"
#include "tests/sdk/client/client_server.hpp"

namespace vellacor {
namespace {

using testing::RecordedRequest;
using testing::ClientServer;

class RestTest : public testing::ClientTest {
protected:
    // The server belongs to the fixture, so it has recorded just this test's requests. A wrong
    // count is reported with EXPECT, since ASSERT cannot be used in a function that returns a
    // value, and an empty record is returned rather than reading the front of an empty list.
    RecordedRequest OnlyRequest() {
        const auto requests = server.Requests();
        EXPECT_EQ(requests.size(), 1u);
        return requests.empty() ? RecordedRequest{} : requests.front();
    }

    const StringMap clientHeaders{{"User-Agent", "com.vellacor.sdk"}, {"x-api-key", "test-key"}};
    ClientServer server;
};

TEST_F(RestTest, GetSendsTheHeadersAndReadsTheReply) {
    const RestResponse response = Await(Rest::GetAsync(server.Url("/echo/menu?model_version=3"), clientHeaders));
    EXPECT_TRUE(response.Successful());
    EXPECT_EQ(response.Code(), 200);
    EXPECT_EQ(response.Method(), "GET");
    EXPECT_EQ(response.Request(), server.Url("/echo/menu?model_version=3"));
    EXPECT_EQ(response.RequestBody(), "");
    EXPECT_EQ(response.Body(), "{\"ok\":true}");
    ASSERT_TRUE(response.Data().has_value());
    // The text {"ok":true} is 11 bytes long.
    EXPECT_EQ(response.Data()->size(), 11u);
    EXPECT_FALSE(response.Error().has_value());
    EXPECT_EQ(response.GetHeader("x-ratelimit-limit"), "100");

    BaseResponse record;
    // Feeds headers from a real reply through the rate-limit parsing; the client pointer plays no
    // part in this check.
    SetResponseData(record, response, nullptr);
    EXPECT_EQ(record.RateLimit(), 100);
    EXPECT_EQ(record.RateLimitRemaining(), 99);

    const RecordedRequest received = OnlyRequest();
    EXPECT_EQ(received.method, "GET");
    EXPECT_EQ(received.path, "/echo/menu");
    EXPECT_EQ(received.query.at("model_version"), "3");
    EXPECT_EQ(received.Header("User-Agent"), "com.vellacor.sdk");
    EXPECT_EQ(received.Header("x-api-key"), "test-key");
}

struct StatusCase {
    int status;
    bool successful;
};

// RestTest already brings the gtest Test base, so the parameter is added with WithParamInterface;
// TestWithParam would bring a second one.
class RestStatusTest : public RestTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(RestStatusTest, StatusesFrom400AreUnsuccessfulAndKeepTheBody) {
    const auto [status, successful] = GetParam();
    const std::string url = server.Url("/status/" + std::to_string(status));
    const RestResponse response = Await(Rest::GetAsync(url));
    EXPECT_EQ(response.Successful(), successful);
    EXPECT_EQ(response.Code(), status);
    // HTTP allows no body with a 204, so there is no text to compare.
    if (status != 204) {
        EXPECT_EQ(response.Body(), "status body " + std::to_string(status));
    }
    EXPECT_EQ(response.Error().has_value(), !successful);
    if (!successful) {
        EXPECT_NE(response.Error()->find(std::to_string(status)), std::string::npos) << *response.Error();
    }
}

// 399 and 400 mark the border between success and failure. The number is also the test's name, so
// a status can be listed just once.
INSTANTIATE_TEST_SUITE_P(Statuses, RestStatusTest,
                         ::testing::Values(StatusCase{200, true}, StatusCase{201, true}, StatusCase{204, true},
                                           StatusCase{399, true}, StatusCase{400, false}, StatusCase{401, false},
                                           StatusCase{403, false}, StatusCase{404, false}, StatusCase{429, false},
                                           StatusCase{500, false}),
                         [](const auto& info) { return std::to_string(info.param.status); });

TEST_F(RestTest, WithoutADownloadHandlerOnlyA401HasABody) {
    // No download handler is attached, so the reply's bytes are not kept. The 401 text is a fixed
    // one, not the "status body 401" that the server sends on this route.
    engine::WebRequest rejected(server.Url("/status/401"), "GET");
    const RestResponse unauthorized = Await(Rest::SendAsync(rejected));
    EXPECT_EQ(unauthorized.Body(), "Invalid Credentials");
    EXPECT_FALSE(unauthorized.Data().has_value());
    engine::WebRequest missing(server.Url("/status/404"), "GET");
    const RestResponse notFound = Await(Rest::SendAsync(missing));
    EXPECT_FALSE(notFound.Body().has_value());
    EXPECT_EQ(notFound.Code(), 404);
}

TEST_F(RestTest, UnreachableHostIsAnUnsuccessfulResponse) {
    std::string url;
    {
        // Destroyed at the end of this block, which leaves an address where this server no longer
        // listens.
        ClientServer gone;
        url = gone.Url("/echo");
    }
    const RestResponse response = Await(Rest::GetAsync(url, clientHeaders));
    EXPECT_FALSE(response.Successful());
    // 0 means that no reply arrived; -1, in the next test, means that sending itself raised.
    EXPECT_EQ(response.Code(), 0);
    ASSERT_TRUE(response.Error().has_value());
    EXPECT_FALSE(response.Error()->empty());
    // No exchange took place, so the stand-in headers are reported.
    EXPECT_EQ(response.GetHeader("Invalid Headers"), "Invalid Headers");
}

TEST_F(RestTest, SendingThatRaisesGivesTheMinusOneResponse) {
    engine::WebRequest request(server.Url("/echo"), "GET");
    ASSERT_TRUE(Await(Rest::SendAsync(request)).Successful());
    // A second send of the same request raises inside the HTTP client.
    const RestResponse response = Await(Rest::SendAsync(request));
    EXPECT_FALSE(response.Successful());
    EXPECT_EQ(response.Code(), -1);
    EXPECT_EQ(response.Body(), "Rest.SendAsync::SendWebRequest Failed!");
    EXPECT_FALSE(response.Data().has_value());
    // An unreachable host still yields a header map; a send that raises yields none.
    EXPECT_FALSE(response.Headers().has_value());
    ASSERT_TRUE(response.Error().has_value());
    EXPECT_FALSE(response.Error()->empty());
    EXPECT_EQ(response.Request(), server.Url("/echo"));
    EXPECT_EQ(response.Method(), "GET");
}

TEST_F(RestTest, ErrorsBeforeSendingAreRaised) {
    // A space is not allowed in a header name. The call stands outside EXPECT_THROW, so the error
    // has to arrive through the task, when it is awaited.
    const auto task = Rest::GetAsync(server.Url("/echo"), StringMap{{"Bad Name", "x"}});
    EXPECT_THROW(Await(task), engine::NetError);
    EXPECT_TRUE(server.Requests().empty());
}

TEST_F(RestTest, PostWithoutAFormSendsNoBodyAndNoContentType) {
    // No form and an empty form differ: nullopt sends no Content-Type, while the empty form in the
    // next test does.
    const RestResponse response = Await(Rest::PostAsync(server.Url("/echo/none"), std::nullopt, clientHeaders));
    EXPECT_TRUE(response.Successful());
    EXPECT_EQ(response.RequestBody(), "");
    const RecordedRequest received = OnlyRequest();
    EXPECT_EQ(received.method, "POST");
    EXPECT_EQ(received.body, "");
    EXPECT_FALSE(received.HasHeader("Content-Type"));
}

TEST_F(RestTest, PostWithAnEmptyFormSendsOnlyItsContentType) {
    const RestResponse response = Await(Rest::PostAsync(server.Url("/echo/empty"), engine::WWWForm()));
    EXPECT_TRUE(response.Successful());
    EXPECT_EQ(response.RequestBody(), "");
    const RecordedRequest received = OnlyRequest();
    EXPECT_EQ(received.body, "");
    EXPECT_EQ(received.Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(RestTest, TextFieldsGoOutUrlEncoded) {
    engine::WWWForm form;
    form.AddField("prompt", "a b&c");
    form.AddField("control_image", "pano.png");  // a file name as text is still a text field
    form.AddField("seed", 42);
    const RestResponse response = Await(Rest::PostAsync(server.Url("/echo/skybox"), form, clientHeaders));
    // The space becomes %20 and the & inside the value %26, so it cannot be taken for a field
    // separator. Fields keep the order they were added in, and 42 is written as decimal text.
    const std::string expected = "prompt=a%20b%26c&control_image=pano.png&seed=42";
    EXPECT_EQ(response.RequestBody(), expected);
    const RecordedRequest received = OnlyRequest();
    EXPECT_EQ(received.body, expected);
    EXPECT_EQ(received.Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(received.Header("x-api-key"), "test-key");
}

TEST_F(RestTest, AFileFieldMakesTheFormMultipartWithAnUnquotedBoundary) {
    engine::WWWForm form("Bnd0123456789");
    // Contains the blank line that separates part headers from content, so code that splits a part
    // at the wrong place would cut the text short.
    form.AddField("prompt", "sea\r\n\r\nstorm");
    form.AddField("skybox_style_id", 3);
    // Without a file name, the field name plus ".dat" is used. The leading zero byte shows that
    // the data is not treated as a C string.
    form.AddBinaryData("control_image", {0x00, 0x01, 0xFF});
    const RestResponse response = Await(Rest::PostAsync(server.Url("/echo/skybox"), form, clientHeaders));
    EXPECT_TRUE(response.Successful()) << response.ToString();

    const std::string text = "Content-Type: text/plain; charset=\"utf-8\"\r\n";
    // Each boundary line begins with a line break, also the first, and the last one ends in two
    // more dashes. The quotes around the charset stay, because they are inside the body; the
    // unquoted form concerns the request's own Content-Type header. The length 3 keeps the zero
    // byte in the expected text.
    const std::string expectedBody =
        "\r\n--Bnd0123456789\r\n" + text + "Content-disposition: form-data; name=\"prompt\"\r\n\r\nsea\r\n\r\nstorm" +
        "\r\n--Bnd0123456789\r\n" + text + "Content-disposition: form-data; name=\"skybox_style_id\"\r\n\r\n3" +
        "\r\n--Bnd0123456789\r\nContent-Type: application/octet-stream\r\n"
        "Content-disposition: form-data; name=\"control_image\"; filename=\"control_image.dat\"\r\n\r\n" +
        std::string("\x00\x01\xFF", 3) + "\r\n--Bnd0123456789--\r\n";
    const RecordedRequest received = OnlyRequest();
    EXPECT_EQ(received.body, expectedBody);
    EXPECT_EQ(received.Header("Content-Type"), "multipart/form-data; boundary=Bnd0123456789");
    // The readable copy: the file part by its file name, text parts whole.
    EXPECT_EQ(response.RequestBody(),
              R"({"contentType":"multipart/form-data; boundary=Bnd0123456789","formParts":{"prompt":)"
              R"("sea\r\n\r\nstorm","skybox_style_id":"3","control_image":"control_image.dat"}})");
}

TEST_F(RestTest, DrawnBoundariesGoOutWithoutQuotes) {
    engine::WWWForm form;
    form.AddBinaryData("file", {1, 2, 3}, "depth.bin");
    Await(Rest::PostAsync(server.Url("/echo/upload"), form));
    const std::string contentType = OnlyRequest().Header("Content-Type");
    // No boundary was passed in, so the expected one is read back from the form.
    EXPECT_EQ(contentType, "multipart/form-data; boundary=" + form.Boundary());
    EXPECT_EQ(contentType.find('"'), std::string::npos);
}

TEST_F(RestTest, CallerHeadersReplaceTheFormsAndLoseTheirQuotes) {
    engine::WWWForm form;
    form.AddField("a", "1");
    // The caller's value wins over the form's, and quotes are stripped from it as well:
    // charset="utf-8" goes out as charset=utf-8.
    StringMap headers{{"Content-Type", "application/x-www-form-urlencoded; charset=\"utf-8\""}};
    Await(Rest::PostAsync(server.Url("/echo/form"), form, headers));
    EXPECT_EQ(OnlyRequest().Header("Content-Type"), "application/x-www-form-urlencoded; charset=utf-8");
}

TEST_F(RestTest, JsonPostSendsTheTextAsItsReadableBody) {
    // An escaped quote and a two-byte UTF-8 letter show that the text is sent as it stands, with
    // no second round of escaping.
    const std::string json = "{\"skybox_id\":\"ab\\\"c\",\"name\":\"caf\xC3\xA9\"}";
    const RestResponse response = Await(Rest::PostAsync(server.Url("/echo/export"), json, clientHeaders));
    EXPECT_TRUE(response.Successful());
    EXPECT_EQ(response.RequestBody(), json);
    const RecordedRequest received = OnlyRequest();
    EXPECT_EQ(received.body, json);
    EXPECT_EQ(received.Header("Content-Type"), "application/json");
}

TEST_F(RestTest, DeleteHasNoReadableBody) {
    const RestResponse response = Await(Rest::DeleteAsync(server.Url("/echo/imagine/7"), clientHeaders));
    EXPECT_TRUE(response.Successful());
    EXPECT_EQ(response.RequestBody(), "");
    EXPECT_EQ(OnlyRequest().method, "DELETE");
}

TEST_F(RestTest, CancellingWhileTheRequestRunsAbortsIt) {
    engine::CancellationTokenSource source;
    const auto started = std::chrono::steady_clock::now();
    const auto task = Rest::GetAsync(server.Url("/hold"), clientHeaders, source.Token());
    // The main thread has to be run until the server has seen the request. Cancelling earlier
    // would test something else, as a token cancelled before the start does not stop the send.
    ASSERT_TRUE(engine::MainThread::RunUntil([&] { return !server.Requests().empty(); }));
    EXPECT_FALSE(task.IsCompleted());
    source.Cancel();
    // Cancelling ends in an unsuccessful response that is returned, not in an exception, so the
    // caller has to check Successful.
    const RestResponse response = Await(task);
    EXPECT_FALSE(response.Successful());
    ASSERT_TRUE(response.Error().has_value());
    EXPECT_NE(response.Error()->find("Request aborted"), std::string::npos) << *response.Error();
    // The server still holds its reply: the abort, not the reply, ended the request.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(8));
}

TEST_F(RestTest, ATokenCancelledBeforeTheStartDoesNotStopTheSend) {
    engine::CancellationTokenSource source;
    source.Cancel();
    // The send is neither skipped nor turned into an error by a token that was cancelled
    // beforehand.
    const RestResponse response = Await(Rest::GetAsync(server.Url("/echo/anyway"), std::nullopt, source.Token()));
    EXPECT_TRUE(response.Successful());
    EXPECT_EQ(OnlyRequest().path, "/echo/anyway");
}

}  // namespace
}  // namespace vellacor
