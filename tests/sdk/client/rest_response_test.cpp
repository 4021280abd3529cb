/*
 * Pins the text dump of a RestResponse byte for byte, then checks the code that relies on
 * responses: Validate raises or logs, RestException falls back to the dump as its message, and
 * SetResponseData copies the client and rate limits into records. Responses are built in place
 * with designated initialisers, so nothing is sent and a field left out keeps its default. The
 * dump's exact text is spelled out only in the DumpCase table; later tests compare with ToString,
 * so a change of format has to be made in that table.
 */
#include "sdk/client/rest_response.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/log_capture.hpp"
#include "sdk/client/base_response.hpp"
#include "sdk/client/rest_exception.hpp"

namespace vellacor {
namespace {

// A std::string rather than a literal, because the expected dumps join it to literals with +,
// which two bare literals do not allow.
const std::string kUrl = "https://api.vellacor.dev/api/v1/skybox";

// Copies the characters without a closing null, so Bytes("{}") holds 2 bytes, the number the dump
// prints as "data".
std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

struct DumpCase {
    // Also becomes the last part of the generated test's name, so it must be unique and made of
    // letters, digits and underscores only.
    const char* name;
    RestResponse response;
    // An empty or blank name leaves out the "name -> " prefix; the cases try both "" and two
    // spaces.
    const char* methodName;
    std::string expected;
};

class DumpTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(DumpTest, DumpIsByteForByte) {
    const DumpCase& c = GetParam();
    EXPECT_EQ(c.response.ToString(c.methodName), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Responses, DumpTest,
    ::testing::Values(
        DumpCase{"success_with_json_body",
                 RestResponse({.request = kUrl, .method = "GET", .successful = true, .body = "{}", .data = Bytes("{}"),
                               .responseCode = 200,
                               .headers = StringMap{{"Content-Type", "application/json"}, {"X-RateLimit-Limit", "100"}}}),
                 "GetSkyboxStylesMenuAsync",
                 "GetSkyboxStylesMenuAsync -> <b>[GET:200]</b> <color=\"#00FFFF\">" + kUrl +
                     "</color> <color=\"green\">Success!</color>\n"
                     "{\n"
                     "  \"request\": {\n"
                     "    \"url\": \"" + kUrl + "\"\n"
                     "  },\n"
                     "  \"response\": {\n"
                     "    \"code\": 200,\n"
                     "    \"headers\": {\n"
                     "      \"Content-Type\": \"application/json\",\n"
                     "      \"X-RateLimit-Limit\": \"100\"\n"
                     "    },\n"
                     "    \"data\": 2,\n"
                     "    \"body\": {}\n"
                     "  }\n"
                     "}"},
        DumpCase{"failure_with_json_request_body",
                 RestResponse({.request = kUrl, .method = "POST", .requestBody = R"({"skybox_style_id":3,"prompt":"sea"})",
                               .body = "Rest.SendAsync::SendWebRequest Failed!", .responseCode = -1,
                               .error = "Couldn't connect to server"}),
                 "",
                 "<b>[POST:-1]</b> <color=\"#00FFFF\">" + kUrl + "</color> <color=\"red\">Failed!</color>\n"
                 "{\n"
                 "  \"request\": {\n"
                 "    \"url\": \"" + kUrl + "\",\n"
                 "    \"body\": {\n"
                 "      \"skybox_style_id\": 3,\n"
                 "      \"prompt\": \"sea\"\n"
                 "    }\n"
                 "  },\n"
                 "  \"response\": {\n"
                 "    \"code\": -1,\n"
                 "    \"body\": \"Rest.SendAsync::SendWebRequest Failed!\",\n"
                 "    \"error\": \"Couldn't connect to server\"\n"
                 "  }\n"
                 "}"},
        DumpCase{"text_request_body_and_text_response",
                 RestResponse({.request = kUrl, .method = "POST", .requestBody = "prompt=a%20b&style=2", .body = "Not Found",
                               .data = Bytes("Not Found"), .responseCode = 404, .headers = StringMap{},
                               .error = "HTTP/1.1 404 Not Found\n"}),
                 "  ",
                 "<b>[POST:404]</b> <color=\"#00FFFF\">" + kUrl + "</color> <color=\"red\">Failed!</color>\n"
                 "{\n"
                 "  \"request\": {\n"
                 "    \"url\": \"" + kUrl + "\",\n"
                 "    \"body\": \"prompt=a%20b&style=2\"\n"
                 "  },\n"
                 "  \"response\": {\n"
                 "    \"code\": 404,\n"
                 "    \"headers\": {},\n"
                 "    \"data\": 9,\n"
                 "    \"body\": \"Not Found\",\n"
                 "    \"error\": \"HTTP/1.1 404 Not Found\\n\"\n"
                 "  }\n"
                 "}"},
        DumpCase{"non_ascii_as_escapes_and_member_order_kept",
                 RestResponse({.request = kUrl, .method = "GET", .successful = true,
                               .body = "{\"z\":\"Caf\xC3\xA9 \xE2\x98\x80 \xF0\x9F\x8C\x85\",\"a\":[1,2.5,null]}",
                               .responseCode = 200, .headers = StringMap{{"X-Note", "d\xC3\xA9j\xC3\xA0"}}}),
                 "",
                 "<b>[GET:200]</b> <color=\"#00FFFF\">" + kUrl + "</color> <color=\"green\">Success!</color>\n"
                 "{\n"
                 "  \"request\": {\n"
                 "    \"url\": \"" + kUrl + "\"\n"
                 "  },\n"
                 "  \"response\": {\n"
                 "    \"code\": 200,\n"
                 "    \"headers\": {\n"
                 "      \"X-Note\": \"d\\u00e9j\\u00e0\"\n"
                 "    },\n"
                 "    \"body\": {\n"
                 "      \"z\": \"Caf\\u00e9 \\u2600 \\ud83c\\udf05\",\n"
                 "      \"a\": [\n"
                 "        1,\n"
                 "        2.5,\n"
                 "        null\n"
                 "      ]\n"
                 "    }\n"
                 "  }\n"
                 "}"},
        DumpCase{"blank_parts_left_out",
                 RestResponse({.request = kUrl, .method = "DELETE", .requestBody = "  ", .successful = true, .body = " ",
                               .data = std::vector<std::uint8_t>{}, .responseCode = 204, .error = ""}),
                 "DeleteSkyboxAsync",
                 "DeleteSkyboxAsync -> <b>[DELETE:204]</b> <color=\"#00FFFF\">" + kUrl +
                     "</color> <color=\"green\">Success!</color>\n"
                     "{\n"
                     "  \"request\": {\n"
                     "    \"url\": \"" + kUrl + "\"\n"
                     "  },\n"
                     "  \"response\": {\n"
                     "    \"code\": 204\n"
                     "  }\n"
                     "}"},
        DumpCase{"text_that_is_not_utf8_does_not_break_the_dump",
                 RestResponse({.request = kUrl, .method = "GET", .successful = true, .body = std::string("caf\xE9", 4),
                               .data = Bytes("caf\xE9"), .responseCode = 200}),
                 "",
                 "<b>[GET:200]</b> <color=\"#00FFFF\">" + kUrl + "</color> <color=\"green\">Success!</color>\n"
                 "{\n"
                 "  \"request\": {\n"
                 "    \"url\": \"" + kUrl + "\"\n"
                 "  },\n"
                 "  \"response\": {\n"
                 "    \"code\": 200,\n"
                 "    \"data\": 4,\n"
                 "    \"body\": \"caf\\ufffd\"\n"
                 "  }\n"
                 "}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ValidateTest, UnsuccessfulResponsesRaiseWithTheDumpAsMessage) {
    const RestResponse failed({.request = kUrl, .method = "GET", .body = "{\"error\":\"Invalid API key\"}",
                               .responseCode = 403, .headers = StringMap{{"Content-Type", "application/json"}},
                               .error = "HTTP/1.1 403 Forbidden\n"});
    // Must exist before Validate is called, so that anything logged by that call would be
    // captured.
    engine::LogCapture log;
    try {
        // Debug is on here deliberately: even then a failure must leave the log empty.
        Validate(failed, true, "GetSkyboxStylesMenuAsync");
        FAIL() << "expected RestException";
    } catch (const RestException& error) {
        // The message is the dump without the method name, although Validate was given one; the
        // log line of a success does carry it.
        EXPECT_EQ(std::string(error.what()), failed.ToString());
        EXPECT_EQ(error.RestResponse().Code(), 403);
    }
    // A failure is raised, not logged.
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST(ValidateTest, SuccessesAreLoggedOnlyWithDebug) {
    const RestResponse ok({.request = kUrl, .method = "GET", .successful = true, .body = "{}", .data = Bytes("{}"),
                           .responseCode = 200});
    // One capture serves both calls. The first must leave it empty, so the single entry found
    // later can only come from the call with debug on.
    engine::LogCapture log;
    Validate(ok, false, "GetSkyboxAsync");
    EXPECT_EQ(log.Entries().size(), 0u);
    Validate(ok, true, "GetSkyboxAsync");
    // An assertion rather than an expectation, because the next line reads element 0.
    ASSERT_EQ(log.Texts(engine::LogLevel::Info).size(), 1u);
    EXPECT_EQ(log.Texts(engine::LogLevel::Info)[0], ok.ToString("GetSkyboxAsync"));
}

TEST(RestExceptionTest, MessageIsTheCallersUnlessBlank) {
    const RestResponse response({.request = kUrl, .method = "GET", .body = "gone", .responseCode = 410});
    // The temporary exception lives until the end of the full expression, so the pointer from
    // what() stays valid during the comparison.
    EXPECT_STREQ(RestException(response, "Failed to load texture").what(), "Failed to load texture");
    // Three spaces count as no message, so the dump takes their place.
    EXPECT_EQ(std::string(RestException(response, "   ").what()), response.ToString());
    const RestException withInner(response, "outer", std::make_exception_ptr(std::runtime_error("inner")));
    try {
        // An exception_ptr can only be examined by throwing it again. An inner exception of
        // another type would escape the handler below and fail the test.
        std::rethrow_exception(withInner.InnerException());
    } catch (const std::runtime_error& inner) {
        EXPECT_STREQ(inner.what(), "inner");
    }
    // It is the general error kind of the client.
    EXPECT_THROW(throw RestException(response), VellacorException);
}

// A record holding other records, as a history page holds its skyboxes.
struct Page : BaseResponse, IListResponse {
    // Two items rather than one, so that stopping after the first would be noticed.
    std::vector<BaseResponse> items = std::vector<BaseResponse>(2);
    std::vector<BaseResponse*> ListItems() override {
        std::vector<BaseResponse*> pointers;
        // The loop variable has to be a reference: the address of a copy would dangle after each
        // pass. The pointers lead into items, which keeps ownership, and hold only while that
        // vector is not resized.
        for (auto& item : items) pointers.push_back(&item);
        return pointers;
    }
};

// Gives a non-null address for comparing only. It points at an int, so it must never be
// dereferenced as a client. The static variable makes each call return the same address, which the
// equality checks depend on.
VellacorClient* SomeClient() {
    static int stand_in = 0;
    return reinterpret_cast<VellacorClient*>(&stand_in);
}

struct RateCase {
    const char* name;
    const char* limit;  // nullptr: header absent
    const char* remaining;
    // A record with nothing recorded reads 0, so an expected 0 stands for a header that was absent
    // or ignored.
    std::int32_t expectedLimit, expectedRemaining;
};

class RateLimitTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(RateLimitTest, DecimalHeadersAreRecordedOthersIgnored) {
    const RateCase& c = GetParam();
    // This entry keeps the map filled when both limits are absent, so that case covers headers
    // without rate limits, while SetResponseDataTest covers a response with no headers at all.
    StringMap headers{{"Content-Type", "application/json"}};
    if (c.limit) headers["x-ratelimit-limit"] = c.limit;  // names are matched without letter case
    if (c.remaining) headers["X-RateLimit-Remaining"] = c.remaining;
    const RestResponse response(
        {.request = kUrl, .method = "GET", .successful = true, .body = "{}", .responseCode = 200, .headers = headers});
    Page page;
    // Only the page is passed in, yet its two items are expected to receive the same client and
    // limits from this one call.
    SetResponseData(page, response, SomeClient());
    for (const BaseResponse* record : std::vector<const BaseResponse*>{&page, &page.items[0], &page.items[1]}) {
        EXPECT_EQ(record->Client(), SomeClient());
        EXPECT_EQ(record->RateLimit(), c.expectedLimit);
        EXPECT_EQ(record->RateLimitRemaining(), c.expectedRemaining);
    }
}

// Each header is judged on its own: "100" with "many" gives 100 and 0. Blanks around a number and
// a leading sign are accepted, so " +7 " gives 7 and "-5" stays negative. 2147483647 is the
// largest 32-bit signed value and is recorded, while one more is ignored instead of being clamped.
// "1e3" must give 0 and not 1, so a number followed by other characters is not read in part, and
// "0x10" must not be taken as 16.
INSTANTIATE_TEST_SUITE_P(Headers, RateLimitTest,
                         ::testing::Values(RateCase{"both", "100", "99", 100, 99},
                                           RateCase{"word_ignored", "100", "many", 100, 0},
                                           RateCase{"absent", nullptr, nullptr, 0, 0},
                                           RateCase{"signs_and_blanks", " +7 ", "-5", 7, -5},
                                           RateCase{"too_large_ignored", "2147483648", "2147483647", 0, 2147483647},
                                           RateCase{"not_decimal", "1e3", "0x10", 0, 0},
                                           RateCase{"empty_and_sign_only", "", "+", 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SetResponseDataTest, NoHeadersSetsOnlyTheClient) {
    const RestResponse response({.request = kUrl, .method = "GET", .successful = true, .body = "{}", .responseCode = 200});
    // A plain record that is not a list, so SetResponseData also has to work where there are no
    // items to visit.
    BaseResponse record;
    SetResponseData(record, response, SomeClient());
    EXPECT_EQ(record.Client(), SomeClient());
    EXPECT_EQ(record.RateLimit(), 0);
}

}  // namespace
}  // namespace vellacor
