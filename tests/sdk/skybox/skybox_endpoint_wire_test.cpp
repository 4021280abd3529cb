// The wire format of the Skybox endpoint, byte for byte, against a scripted server that records
// what it receives: forms, JSON bodies, headers, addresses, the polling order and the
// cancellation order, and the messages built from final job states.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <sstream>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/progress.hpp"
#include "engine/core/log_capture.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "sdk/skybox/default_export_options.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"

#include "skybox_test_fixture.hpp"

using namespace vellacor;
using nlohmann::json;

namespace {

// Checks what the client sends and how it reads replies, by pointing it at a local server whose
// answers are a function written in the test. Start binds the server and then builds the client
// from its address, so it precedes any use of Endpoint(). Small helpers build reply texts, and the
// recorded requests are compared afterwards with the expected lines, bodies and times. Scripts run
// on server threads, so counters they change are atomic and event lists are locked. Tests with a
// table of cases keep one server and swap its script with Reset, which also clears the record.
constexpr const char* kKey = "wire-test-key";

// A thread-safe list of what happened, from the server threads and the main thread.
class EventLog {
public:
    // Both server threads and progress callbacks may append, so the order of the list is the order
    // in which they took the lock.
    void Add(std::string event) {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    // Returns a copy made under the lock, so the caller can compare it while other threads go on
    // adding.
    std::vector<std::string> Events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

std::string Skybox(int id, const std::string& status, const std::string& extra = {}) {
    return "{\"id\":" + std::to_string(id) + ",\"obfuscated_id\":\"ob" + std::to_string(id) +
           "\",\"status\":\"" + status + "\"" + extra + "}";
}

// The polling address returns the record inside a "request" member, whereas the reply that starts
// a generation is the bare record.
std::string Wrapped(const std::string& record) {
    return "{\"request\":" + record + "}";
}

// Export jobs have text ids, unlike the numeric ids of skyboxes. The extra text follows the same
// rule as in Skybox.
std::string Job(const std::string& id, const std::string& status, const std::string& extra = {}) {
    return "{\"id\":\"" + id + "\",\"status\":\"" + status + "\"" + extra + "}";
}

// Compares the decoded path without its query, so the menu address matches whatever model it asks
// for. Tests that care about escaping or the query look at the target instead.
bool Is(const ReceivedRequest& request, const char* method, const std::string& path) {
    return request.method == method && request.path == path;
}

}  // namespace

class SkyboxWireTest : public SkyboxTest {
protected:
    // The port is known only once the server has bound it, so the client is built second. A null
    // script is allowed: the server then answers 404 until Reset supplies one.
    void Start(ScriptedServer::Script script) {
        server.Start(std::move(script));
        client = std::make_unique<VellacorClient>(VellacorConfiguration(kKey, server.BaseUrl()));
    }
    SkyboxEndpoint& Endpoint() { return client->SkyboxEndpoint(); }

    // A generation whose first reply is `first` and whose polls answer `polls` in turn (the last
    // one repeats); no exports, no assets.
    ScriptedServer::Script Generation(std::string first, std::vector<std::string> polls) {
        // The server copies the script for each request. A counter held by value would start again
        // with every copy, so the copies share one through a pointer, and it is atomic because
        // requests may be handled on different threads.
        auto count = std::make_shared<std::atomic<std::size_t>>(0);
        return [first, polls, count](const ReceivedRequest& request) -> ScriptedReply {
            if (Is(request, "POST", "/api/v1/skybox")) return {200, first};
            if (Is(request, "GET", "/api/v1/imagine/requests/1")) {
                // With three polls the indexes run 0, 1, 2, 2 and so on, which also serves the
                // final re-read of the record. The list must not be empty, or size() - 1 would
                // wrap round and the index would run past the end.
                std::size_t index = std::min(count->fetch_add(1), polls.size() - 1);
                return {200, Wrapped(polls[index])};
            }
            if (Is(request, "DELETE", "/api/v1/imagine/requests/1")) return {200, R"({"success":"true"})"};
            return {404, R"({"error":"not scripted"})"};
        };
    }

    // Declared before the client, so the client is destroyed first. The server stops only with the
    // fixture, after a test's locals are gone, so scripts that capture locals by reference need
    // their requests finished by the end of the test.
    ScriptedServer server;
    std::unique_ptr<VellacorClient> client;
};

TEST_F(SkyboxWireTest, GenerationWithoutControlImageSendsTheUrlEncodedFormAndHeaders) {
    Start(Generation(Skybox(1, "pending"), {Skybox(1, "complete")}));
    auto style = std::make_shared<const SkyboxStyle>(
        SkyboxStyle::FromJson(json::parse(R"({"id": 5, "model": "Model 3"})")));
    // Each optional value is given here, so the expected body shows the name and place of each
    // field: negative text, prompt enhancement, seed, remix id and the depth flag.
    SkyboxRequest request(style, "a sunset & sea", "fog", true, 7, 9, false);
    auto result = Await(Endpoint().GenerateSkyboxAsync(std::move(request),
                                                        std::vector<SkyboxExportOption>{}, nullptr, 0.01));
    EXPECT_EQ(result->Id(), 1);

    auto requests = server.Requests();
    ASSERT_GE(requests.size(), 1u);
    const auto& post = requests[0];
    EXPECT_EQ(post.method, "POST");
    EXPECT_EQ(post.target, "/api/v1/skybox");
    EXPECT_EQ(post.Header("Content-Type"), "application/x-www-form-urlencoded");
    // The order of the fields is part of the check. Spaces become %20 and the ampersand %26, so
    // the prompt can't be taken for two fields, and booleans are written as words.
    EXPECT_EQ(post.body,
              "prompt=a%20sunset%20%26%20sea&negative_text=fog&enhance_prompt=true&seed=7"
              "&skybox_style_id=5&remix_imagine_id=9&return_depth_hq=false");
    // The loop covers the polls and the final re-read as well as the first request, since the
    // headers belong to all of them.
    for (const auto& each : requests) {
        EXPECT_EQ(each.Header("User-Agent"), "com.vellacor.sdk") << each.target;
        EXPECT_EQ(each.Header("x-api-key"), kKey) << each.target;
    }
}

TEST_F(SkyboxWireTest, AMinimalRequestSendsThePromptAndStyleZeroOnly) {
    Start(Generation(Skybox(1, "complete"), {Skybox(1, "complete")}));
    // Negative text made of blanks counts as absent and is not sent. The missing style is still
    // sent, as 0, and the unset optional values leave no empty fields behind.
    Await(Endpoint().GenerateSkyboxAsync(SkyboxRequest(nullptr, "x", "   "),
                                         std::vector<SkyboxExportOption>{}, nullptr, 0.01));
    EXPECT_EQ(server.Requests().at(0).body, "prompt=x&skybox_style_id=0");
}

TEST_F(SkyboxWireTest, AControlImageTurnsTheFormIntoMultipartWithTheFileLast) {
    Start(Generation(Skybox(1, "complete"), {Skybox(1, "complete")}));
    auto style = std::make_shared<const SkyboxStyle>(
        SkyboxStyle::FromJson(json::parse(R"({"id": 20, "model": "Model 2"})")));
    // The length is the 8 bytes of the PNG signature plus the 13 of "-sketch-bytes". The signature
    // holds a byte above 127 and line breaks, so any text conversion of the file on its way would
    // show.
    const std::string png("\x89PNG\r\n\x1a\n-sketch-bytes", 21);
    // The request takes ownership of the stream. The bytes are kept in the string as well, to
    // build the expected body later.
    SkyboxRequest request(style, "castle", std::make_unique<std::istringstream>(png), "sketch.png",
                          "", std::nullopt, 3);
    Await(Endpoint().GenerateSkyboxAsync(std::move(request), std::vector<SkyboxExportOption>{},
                                         nullptr, 0.01));

    // A copy, because the list returned by Requests() is gone at the end of this statement.
    const auto post = server.Requests().at(0);
    const std::string contentType = post.Header("Content-Type");
    const std::string prefix = "multipart/form-data; boundary=";
    ASSERT_EQ(contentType.rfind(prefix, 0), 0u) << contentType;
    // The boundary is read from the header, so the whole body can be rebuilt and compared whatever
    // characters it holds.
    const std::string boundary = contentType.substr(prefix.size());
    EXPECT_EQ(boundary.size(), 40u);
    EXPECT_EQ(contentType.find('"'), std::string::npos);
    // Each part starts with its own line break, so the body begins with an empty line before the
    // first boundary. The content type comes before the disposition, and both are compared exactly
    // as written.
    auto text = [&](const std::string& name, const std::string& value) {
        return "\r\n--" + boundary + "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n" +
               "Content-disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value;
    };
    // The control_model field is added by the client because there is an image; the request
    // doesn't set it. The image part comes after the text fields, then the closing boundary with
    // two hyphens and a last line break.
    const std::string expected =
        text("prompt", "castle") + text("seed", "3") + text("skybox_style_id", "20") +
        text("control_model", "scribble") + "\r\n--" + boundary +
        "\r\nContent-Type: image/png\r\nContent-disposition: form-data; name=\"control_image\"; "
        "filename=\"sketch.png\"\r\n\r\n" + png + "\r\n--" + boundary + "--\r\n";
    EXPECT_EQ(post.body, expected);
}

TEST_F(SkyboxWireTest, AFirstReplyThatIsCompleteStillWaitsAndPollsOnceThenExportsJpgAndDepth) {
    // Exports may run side by side, so their ids come from an atomic counter: j1 and j2.
    std::atomic<int> jobs{0};
    Start([&](const ReceivedRequest& request) -> ScriptedReply {
        if (Is(request, "POST", "/api/v1/skybox")) return {200, Skybox(1, "complete")};
        if (Is(request, "GET", "/api/v1/imagine/requests/1")) return {200, Wrapped(Skybox(1, "complete"))};
        if (Is(request, "POST", "/api/v1/skybox/export")) {
            return {200, Job("j" + std::to_string(++jobs), "pending")};
        }
        if (request.method == "GET" && request.path.rfind("/api/v1/skybox/export/j", 0) == 0) {
            // The job id is cut from the address, so one branch answers for whichever export is
            // being polled.
            return {200, Job(request.path.substr(std::string("/api/v1/skybox/export/").size()), "complete")};
        }
        return {404, "{}"};
    });
    EventLog events;
    auto progress = std::make_shared<engine::ImmediateProgress<SkyboxInfoPtr>>(
        [&](const SkyboxInfoPtr& skybox) { events.Add("report " + EnumName(skybox->Status())); });
    // Passing std::nullopt for the exports asks for the default ones, which the type ids below
    // show to be 1 and 6.
    Await(Endpoint().GenerateSkyboxAsync(SkyboxRequest(nullptr, "x"), std::nullopt, progress, 0.01));

    auto lines = server.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "POST /api/v1/skybox");
    EXPECT_EQ(lines[1], "GET /api/v1/imagine/requests/1");
    // One report is for the reply to the start request and one for the poll. The re-read at the
    // end is not reported.
    EXPECT_EQ(events.Events(), (std::vector<std::string>{"report Complete", "report Complete"}));

    std::vector<int> typeIds;
    for (const auto& request : server.Requests()) {
        if (!Is(request, "POST", "/api/v1/skybox/export")) continue;
        EXPECT_EQ(request.Header("Content-Type"), "application/json");
        typeIds.push_back(json::parse(request.body)["type_id"].get<int>());
        // Parsing alone would accept another member order or added spaces, so the text is rebuilt
        // and compared too.
        EXPECT_EQ(request.body, R"({"skybox_id":"ob1","type_id":)" + std::to_string(typeIds.back()) + "}");
    }
    // The order in which the exports are sent is not fixed, so the ids are sorted before the
    // comparison.
    std::sort(typeIds.begin(), typeIds.end());
    EXPECT_EQ(typeIds, (std::vector<int>{1, 6}));
    // The generation ends by re-reading the record.
    EXPECT_EQ(lines.back(), "GET /api/v1/imagine/requests/1");
}

TEST_F(SkyboxWireTest, ReportsWaitsAndPollsInThatOrderUntilTheJobLeavesItsRunningStates) {
    EventLog events;
    auto script = Generation(Skybox(1, "pending"),
                             {Skybox(1, "dispatched"), Skybox(1, "processing"), Skybox(1, "complete")});
    // The request is logged before it is answered, so its entry comes before the report that its
    // reply causes. The script is captured by value, and its copies still share the poll counter.
    Start([&, script](const ReceivedRequest& request) {
        events.Add(request.method + " " + request.path);
        return script(request);
    });
    auto progress = std::make_shared<engine::ImmediateProgress<SkyboxInfoPtr>>(
        [&](const SkyboxInfoPtr& skybox) { events.Add("report " + EnumName(skybox->Status())); });
    const double interval = 0.05;
    Await(Endpoint().GenerateSkyboxAsync(SkyboxRequest(nullptr, "x"), std::vector<SkyboxExportOption>{},
                                         progress, interval));
    // Three polls lead to "complete", and the fourth GET is the final re-read, which has no report
    // after it.
    EXPECT_EQ(events.Events(), (std::vector<std::string>{
                                   "POST /api/v1/skybox", "report Pending",
                                   "GET /api/v1/imagine/requests/1", "report Dispatched",
                                   "GET /api/v1/imagine/requests/1", "report Processing",
                                   "GET /api/v1/imagine/requests/1", "report Complete",
                                   "GET /api/v1/imagine/requests/1"}));
    // Each poll comes at least one interval after the request before it.
    auto requests = server.Requests();
    // Checks the gaps before the three polls. The gap before the final re-read is left out, since
    // no wait precedes it. 0.05 seconds is the 50 ms compared with here.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_GE(requests[i].time - requests[i - 1].time, std::chrono::milliseconds(50)) << i;
    }
}

TEST_F(SkyboxWireTest, AnIntervalOfTwoAndAHalfSecondsWaitsThatLongBeforePolling) {
    Start(Generation(Skybox(1, "complete"), {Skybox(1, "complete")}));
    Await(Endpoint().GenerateSkyboxAsync(SkyboxRequest(nullptr, "x"), std::vector<SkyboxExportOption>{},
                                         nullptr, 2.5));
    auto requests = server.Requests();
    ASSERT_GE(requests.size(), 2u);
    // The bound lies 50 ms under the interval as slack for the clocks, yet well above 2000 ms, so
    // an interval cut down to whole seconds would fail. There is no upper bound, as a slow machine
    // may take longer.
    EXPECT_GE(requests[1].time - requests[0].time, std::chrono::milliseconds(2450));
}

TEST_F(SkyboxWireTest, CancellingDuringAPollLetsItFinishThenCancelsOnTheServiceThenFails) {
    engine::CancellationTokenSource source;
    // The poll answers "processing", so the job is still running when the cancelled token is
    // noticed and there is something to cancel.
    auto script = Generation(Skybox(1, "pending"), {Skybox(1, "processing")});
    Start([&, script](const ReceivedRequest& request) {
        // Runs on a server thread before the reply is sent, so the client is certain to be waiting
        // for this poll when the token is cancelled.
        if (Is(request, "GET", "/api/v1/imagine/requests/1")) source.Cancel();  // poll in flight
        return script(request);
    });
    auto task = Endpoint().GenerateSkyboxAsync(SkyboxRequest(nullptr, "x"), std::nullopt, nullptr,
                                               0.01, source.Token());
    EXPECT_THROW(Await(task), engine::OperationCanceledError);
    EXPECT_TRUE(task.IsCanceled());
    // The exact list shows one poll that was not repeated, then the cancel request, with no
    // exports and no re-read.
    EXPECT_EQ(server.Lines(), (std::vector<std::string>{"POST /api/v1/skybox",
                                                        "GET /api/v1/imagine/requests/1",
                                                        "DELETE /api/v1/imagine/requests/1"}));
}

TEST_F(SkyboxWireTest, ARefusedCancelIsReportedWithTheServiceError) {
    engine::CancellationTokenSource source;
    Start([&](const ReceivedRequest& request) -> ScriptedReply {
        if (Is(request, "POST", "/api/v1/skybox")) return {200, Skybox(1, "pending")};
        if (Is(request, "DELETE", "/api/v1/imagine/requests/1")) {
            // The refusal has status 200 and says "false" as text, so the client has to read the
            // body to notice it.
            return {200, R"({"success":"false","error":"already done"})"};
        }
        return {404, "{}"};
    });
    // Cancelled when the first reply is reported, before the first wait.
    auto progress = std::make_shared<engine::ImmediateProgress<SkyboxInfoPtr>>(
        [&](const SkyboxInfoPtr&) { source.Cancel(); });
    try {
        Await(Endpoint().GenerateSkyboxAsync(SkyboxRequest(nullptr, "x"), std::nullopt, progress, 0.01,
                                             source.Token()));
        FAIL() << "no error";
    } catch (const VellacorException& error) {
        EXPECT_STREQ(error.what(), "Failed to cancel generation for skybox 1!\nalready done");
    }
    // No poll at all.
    EXPECT_EQ(server.Lines(), (std::vector<std::string>{"POST /api/v1/skybox",
                                                        "DELETE /api/v1/imagine/requests/1"}));
}

TEST_F(SkyboxWireTest, FinalStatesOtherThanCompleteFailWithTheRecordInTheMessage) {
    // The flag says which of the two exception types is expected, and the head is the part of the
    // message before the record's own text.
    struct Case {
        const char* name;
        std::string record;
        bool cancellation;
        std::string head;
    };
    const std::string extra = ",\"error_message\":\"blocked by policy\",\"prompt\":\"x\"";
    const Case cases[] = {
        {"abort", Skybox(1, "abort", extra), true, "Generation aborted for skybox 1\nblocked by policy\n"},
        {"error", Skybox(1, "error", extra), false,
         "Failed to generate skybox! 1 -> Error\nError: blocked by policy\n"},
        {"unknown number", "{\"id\":1,\"status\":17}", false, "Failed to generate skybox! 1 -> 17\nError: \n"},
    };
    // Started without a script; each case installs its own before the first request.
    Start(nullptr);
    for (const auto& c : cases) {
        // Generation makes a new poll counter each time, so a case begins at the first poll again,
        // and Reset drops the requests of the case before.
        server.Reset(Generation(Skybox(1, "pending"), {c.record}));
        // The rest of the message is the record as text, so the same JSON is parsed here and
        // printed by the same method.
        auto expected = c.head + SkyboxInfo::FromJson(json::parse(c.record))->ToString();
        auto task = Endpoint().GenerateSkyboxAsync(SkyboxRequest(nullptr, "x"), std::nullopt, nullptr, 0.01);
        try {
            Await(task);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const engine::OperationCanceledError& error) {
            // Both handlers check the flag, so a right message in the wrong exception type still
            // fails the case.
            EXPECT_TRUE(c.cancellation) << c.name;
            EXPECT_EQ(error.what(), expected) << c.name;
        } catch (const VellacorException& error) {
            EXPECT_FALSE(c.cancellation) << c.name;
            EXPECT_EQ(error.what(), expected) << c.name;
        }
        // No export was started.
        for (const auto& line : server.Lines()) EXPECT_EQ(line.find("export"), std::string::npos) << c.name;
    }
}

TEST_F(SkyboxWireTest, ExportSendsItsJsonPollsTheJobAndRereadsTheSkybox) {
    std::atomic<int> polls{0};
    Start([&](const ReceivedRequest& request) -> ScriptedReply {
        if (Is(request, "POST", "/api/v1/skybox/export")) return {200, Job("e1", "pending")};
        if (Is(request, "GET", "/api/v1/skybox/export/e1")) {
            // The first poll makes the counter 1 and gets "processing"; the second makes it 2 and
            // gets "complete".
            return {200, Job("e1", ++polls < 2 ? "processing" : "complete")};
        }
        if (Is(request, "GET", "/api/v1/imagine/requests/1")) {
            return {200, Wrapped(Skybox(1, "complete", ",\"exports\":{\"hdri-exr\":\"http://h/ob1-hdri-exr.exr\"}"))};
        }
        return {404, "{}"};
    });
    auto skybox = SkyboxInfo::FromJson(json::parse(R"({"id": 1, "obfuscated_id": "abc"})"));
    std::vector<std::string> states;
    auto progress = std::make_shared<engine::ImmediateProgress<std::shared_ptr<SkyboxExportRequest>>>(
        [&](const std::shared_ptr<SkyboxExportRequest>& job) { states.push_back(EnumName(job->Status())); });
    auto result = Await(Endpoint().ExportSkyboxAsync(skybox, DefaultExportOptions::HDRI_EXR(), progress, 0.01));
    EXPECT_EQ(result->Exports().at("hdri-exr"), "http://h/ob1-hdri-exr.exr");
    // The first state is from the reply to the export request and the other two from the polls.
    // The re-read of the skybox adds none.
    EXPECT_EQ(states, (std::vector<std::string>{"Pending", "Processing", "Complete"}));
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].body, R"({"skybox_id":"abc","type_id":5})");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_EQ(server.Lines(), (std::vector<std::string>{"POST /api/v1/skybox/export",
                                                        "GET /api/v1/skybox/export/e1",
                                                        "GET /api/v1/skybox/export/e1",
                                                        "GET /api/v1/imagine/requests/1"}));
}

TEST_F(SkyboxWireTest, ExportFinalStatesAndCancellation) {
    struct Case {
        const char* name;
        std::string job;
        bool cancellation;
        std::string message;
    };
    // An abort names the skybox, 1, while an error names the job, e1. In both the message ends
    // with the job as text, which is just its type name and not JSON as for a skybox.
    const Case cases[] = {
        {"abort", Job("e1", "abort", ",\"error_message\":\"no\""), true,
         "Export aborted for skybox 1\nno\nVellacorSDK.SkyboxExportRequest"},
        {"error", Job("e1", "error", ",\"error_message\":\"bad\""), false,
         "Failed to export skybox! e1 -> Error\nError: bad\nVellacorSDK.SkyboxExportRequest"},
    };
    Start(nullptr);
    for (const auto& c : cases) {
        // The current case is captured by reference, so this script must not outlive its turn of
        // the loop; the next Reset replaces it before another request is made.
        server.Reset([&](const ReceivedRequest& request) -> ScriptedReply {
            if (Is(request, "POST", "/api/v1/skybox/export")) return {200, Job("e1", "pending")};
            if (Is(request, "GET", "/api/v1/skybox/export/e1")) return {200, c.job};
            return {404, "{}"};
        });
        auto skybox = SkyboxInfo::FromJson(json::parse(R"({"id": 1, "obfuscated_id": "abc"})"));
        try {
            Await(Endpoint().ExportSkyboxAsync(skybox, DefaultExportOptions::HDRI_HDR(), nullptr, 0.01));
            ADD_FAILURE() << c.name << ": no error";
        } catch (const engine::OperationCanceledError& error) {
            EXPECT_TRUE(c.cancellation) << c.name;
            EXPECT_EQ(error.what(), c.message) << c.name;
        } catch (const VellacorException& error) {
            EXPECT_FALSE(c.cancellation) << c.name;
            EXPECT_EQ(error.what(), c.message) << c.name;
        }
    }

    // A caller cancellation cancels the job on the service with its id, then fails.
    engine::CancellationTokenSource source;
    server.Reset([&](const ReceivedRequest& request) -> ScriptedReply {
        // The id contains a space, to show that it is escaped when placed in an address.
        if (Is(request, "POST", "/api/v1/skybox/export")) return {200, Job("e 7", "pending")};
        if (request.method == "GET") {
            // The token is cancelled while the poll is in flight. The reply still says
            // "processing", so the job has to be cancelled on the service.
            source.Cancel();
            return {200, Job("e 7", "processing")};
        }
        if (request.method == "DELETE") return {200, R"({"success":"true"})"};
        return {404, "{}"};
    });
    auto skybox = SkyboxInfo::FromJson(json::parse(R"({"id": 1, "obfuscated_id": "abc"})"));
    EXPECT_THROW(Await(Endpoint().ExportSkyboxAsync(skybox, DefaultExportOptions::HDRI_HDR(), nullptr,
                                                    0.01, source.Token())),
                 engine::OperationCanceledError);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    // The target shows the escaped form as sent and the path below the decoded one. With three
    // requests in total, the skybox was not read again after the cancellation.
    EXPECT_EQ(requests[1].target, "/api/v1/skybox/export/e%207");
    EXPECT_EQ(requests[2].method, "DELETE");
    EXPECT_EQ(requests[2].path, "/api/v1/skybox/export/e 7");
}

TEST_F(SkyboxWireTest, AJobIdFromTheServiceStaysOneSegmentOfThePath) {
    // An id that would otherwise walk the DELETE over to another resource.
    Start([&](const ReceivedRequest&) -> ScriptedReply { return {200, R"({"success":"true"})"}; });
    // One id has slashes and dots inside a longer text, the other is nothing but dots, and the two
    // need different escaping.
    for (const char* id : {"../../imagine/deleteImagine/5", ".."}) {
        auto job = SkyboxExportRequest::FromJson(json{{"id", id}});
        EXPECT_TRUE(Await(Endpoint().CancelSkyboxExportAsync(job)));
        // The reply has none of a job's members. Just the address matters here, so the result is
        // dropped.
        Await(Endpoint().GetExportRequestStatusAsync(id)).reset();
    }
    // Slashes become %2f, which keeps the id in one segment. Dots next to other characters stay as
    // they are, but a segment of just ".." means the parent directory and is therefore written
    // %2e%2e.
    EXPECT_EQ(server.Lines(),
              (std::vector<std::string>{
                  "DELETE /api/v1/skybox/export/..%2f..%2fimagine%2fdeleteImagine%2f5",
                  "GET /api/v1/skybox/export/..%2f..%2fimagine%2fdeleteImagine%2f5",
                  "DELETE /api/v1/skybox/export/%2e%2e", "GET /api/v1/skybox/export/%2e%2e"}));
}

TEST_F(SkyboxWireTest, AFailedExportIsLoggedAndTheGenerationStillCompletes) {
    Start([&](const ReceivedRequest& request) -> ScriptedReply {
        if (Is(request, "POST", "/api/v1/skybox")) return {200, Skybox(1, "complete")};
        if (Is(request, "GET", "/api/v1/imagine/requests/1")) return {200, Wrapped(Skybox(1, "complete"))};
        if (Is(request, "POST", "/api/v1/skybox/export")) {
            // Type 6 is the depth map. It alone is refused, so the other export shows that one
            // failure doesn't stop the rest.
            if (json::parse(request.body)["type_id"] == 6) return {500, R"({"error":"depth painter down"})"};
            return {200, Job("e1", "complete")};
        }
        if (Is(request, "GET", "/api/v1/skybox/export/e1")) return {200, Job("e1", "complete")};
        return {404, "{}"};
    });
    engine::LogCapture log;
    auto result = Await(Endpoint().GenerateSkyboxAsync(
        SkyboxRequest(nullptr, "x"),
        std::vector<SkyboxExportOption>{DefaultExportOptions::Equirectangular_JPG(),
                                        DefaultExportOptions::DepthMap_PNG()},
        nullptr, 0.01));
    EXPECT_EQ(result->Id(), 1);
    auto errors = log.Texts(engine::LogLevel::Error);
    // Other errors are logged too, so the failed export is looked for by the start of its message.
    auto failure = std::find_if(errors.begin(), errors.end(), [](const std::string& line) {
        return line.rfind("Failed to download skybox export!\n", 0) == 0;
    });
    ASSERT_NE(failure, errors.end());
    EXPECT_NE(failure->find("depth painter down"), std::string::npos) << *failure;
    EXPECT_NE(failure->find("<b>[POST:500]</b>"), std::string::npos) << *failure;
    // The record has no addresses: each of its two exports says so once.
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "No valid url for skybox ob1.equirectangular-png"), 1);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "No valid url for skybox ob1.depth-map-png"), 1);
}

TEST_F(SkyboxWireTest, CancellingDuringTheExportsCancelsThemAndEndsInTheCancellation) {
    engine::CancellationTokenSource source;
    Start([&](const ReceivedRequest& request) -> ScriptedReply {
        if (Is(request, "POST", "/api/v1/skybox")) return {200, Skybox(1, "complete")};
        if (Is(request, "GET", "/api/v1/imagine/requests/1")) return {200, Wrapped(Skybox(1, "complete"))};
        if (Is(request, "POST", "/api/v1/skybox/export")) return {200, Job("e1", "pending")};
        if (Is(request, "GET", "/api/v1/skybox/export/e1")) {
            // The generation itself is complete by now, so the cancellation has to reach the
            // export job.
            source.Cancel();  // while the export's poll is in flight
            return {200, Job("e1", "processing")};
        }
        if (Is(request, "DELETE", "/api/v1/skybox/export/e1")) return {200, R"({"success":"true"})"};
        return {404, "{}"};
    });
    engine::LogCapture log;
    auto task = Endpoint().GenerateSkyboxAsync(
        SkyboxRequest(nullptr, "x"), std::vector<SkyboxExportOption>{DefaultExportOptions::HDRI_HDR()},
        nullptr, 0.01, source.Token());
    EXPECT_THROW(Await(task), engine::OperationCanceledError);
    // Unlike a failed export, a cancelled one is not logged as an error; it ends the whole call.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
    // The cancel request goes to the export and not to the finished generation, and the final
    // re-read is left out.
    EXPECT_EQ(server.Lines(), (std::vector<std::string>{"POST /api/v1/skybox",
                                                        "GET /api/v1/imagine/requests/1",
                                                        "POST /api/v1/skybox/export",
                                                        "GET /api/v1/skybox/export/e1",
                                                        "DELETE /api/v1/skybox/export/e1"}));
}

TEST_F(SkyboxWireTest, SmallOperationsUseTheirPathsBodiesAndReplies) {
    Start([&](const ReceivedRequest& request) -> ScriptedReply {
        const auto& p = request.path;
        if (Is(request, "GET", "/api/v1/skybox/get-one-tip-unity")) return {200, R"({"tip":"Try \"night\""})"};
        if (Is(request, "POST", "/api/v1/imagine/favorite/4")) {
            // Here the record sits in an "imagine" member, not in "request" as for a poll.
            return {200, R"({"imagine":{"id":4,"isMyFavorite":true}})"};
        }
        if (Is(request, "DELETE", "/api/v1/imagine/deleteImagine/4")) {
            return {200, R"({"success":"Item deleted successfully"})"};
        }
        if (Is(request, "DELETE", "/api/v1/imagine/deleteImagine/5")) {
            // Also status 200, but with a full stop after the text and an error beside it. This
            // reply must count as a failure and pass the error on.
            return {200, R"({"success":"Item deleted successfully.","error":"kept"})"};
        }
        if (Is(request, "DELETE", "/api/v1/imagine/requests/4")) return {200, R"({"success":"true"})"};
        if (Is(request, "GET", "/api/v1/imagine/myRequests")) {
            return {200, R"({"data":[{"id":4},{"id":3}],"totalCount":9,"has_more":true})"};
        }
        if (Is(request, "DELETE", "/api/v1/skybox/export/e2")) {
            return {200, R"({"success":"false","error":"finished"})"};
        }
        (void)p;
        return {404, "{}"};
    });
    auto& endpoint = Endpoint();
    EXPECT_EQ(Await(endpoint.GetOneTipAsync()), std::optional<std::string>("Try \"night\""));

    auto favorite = Await(endpoint.ToggleFavoriteAsync(4));
    EXPECT_TRUE(favorite->IsMyFavorite());
    // The endpoint attaches its client to the record it returns, and below to the entries of a
    // history page as well.
    EXPECT_EQ(favorite->Client(), client.get());

    EXPECT_TRUE(Await(endpoint.DeleteSkyboxAsync(4)));
    try {
        Await(endpoint.DeleteSkyboxAsync(5));
        ADD_FAILURE() << "no error";
    } catch (const VellacorException& error) {
        EXPECT_STREQ(error.what(), "Failed to delete skybox 5!\nkept");
    }
    EXPECT_TRUE(Await(endpoint.CancelSkyboxGenerationAsync(4)));

    SkyboxHistoryParameters parameters;
    parameters.SetLimit(5);
    parameters.SetOrder(SortOrder::Asc);
    parameters.SetQueryFilter("red & blue");
    parameters.SetFavoritesOnly(true);
    auto page = Await(endpoint.GetSkyboxHistoryAsync(parameters));
    ASSERT_EQ(page->Items().size(), 2u);
    EXPECT_EQ(page->Items()[1]->Client(), client.get());
    EXPECT_EQ(page->TotalCount(), 9);
    // Called without parameters, to compare the plain address with the filtered one.
    Await(endpoint.GetSkyboxHistoryAsync());

    auto job = SkyboxExportRequest::FromJson(json::parse(R"({"id":"e2"})"));
    try {
        Await(endpoint.CancelSkyboxExportAsync(job));
        ADD_FAILURE() << "no error";
    } catch (const VellacorException& error) {
        EXPECT_STREQ(error.what(), "Failed to cancel export for request e2!\nfinished");
    }

    auto requests = server.Requests();
    // In order: tip, favourite, two deletions, generation cancel, two history pages, export
    // cancel. The indexes below rely on this.
    ASSERT_EQ(requests.size(), 8u);
    // The favourite toggle posts nothing: no body and no content type.
    EXPECT_EQ(requests[1].body, "");
    EXPECT_FALSE(requests[1].HasHeader("Content-Type"));
    // "query" is escaped once, by the address builder.
    EXPECT_EQ(requests[5].target, "/api/v1/imagine/myRequests?limit=5&order=ASC&query=red+%26+blue&my_likes=true");
    // Without parameters there is no query and no trailing question mark.
    EXPECT_EQ(requests[6].target, "/api/v1/imagine/myRequests");
}

TEST_F(SkyboxWireTest, ATipOfNullOrARepliedNullIsNoTip) {
    std::atomic<int> tips{0};
    Start([&](const ReceivedRequest& request) -> ScriptedReply {
        if (!Is(request, "GET", "/api/v1/skybox/get-one-tip-unity")) return {404, "{}"};
        // The first call gets a bare null as the whole body, the second an object whose tip is
        // null. Both must give an empty optional, not an exception.
        return {200, tips++ == 0 ? "null" : R"({"tip":null})"};
    });
    EXPECT_EQ(Await(Endpoint().GetOneTipAsync()), std::nullopt);
    EXPECT_EQ(Await(Endpoint().GetOneTipAsync()), std::nullopt);
}

TEST_F(SkyboxWireTest, TheMenuKeepsTheEntriesOfTheRequestedModelInOrder) {
    Start([&](const ReceivedRequest& request) -> ScriptedReply {
        if (!Is(request, "GET", "/api/v1/skybox/menu")) return {404, "{}"};
        // The same list is returned whichever model is asked for, so the selection seen below is
        // made by the client.
        return {200, R"([
            {"id": 100, "name": "Family", "items": [{"id": 1, "model": "Model 3"}, {"id": 2, "model": "Model 2"}]},
            {"id": 3, "name": "Single 2", "model": "Model 2"},
            {"id": 4, "name": "No model"},
            {"id": 5, "name": "Single 3", "model": "Model 3", "status": "disabled"}])"};
    });
    auto model3 = Await(Endpoint().GetSkyboxStylesMenuAsync(SkyboxModel::Model3));
    ASSERT_EQ(model3.size(), 2u);
    // The family counts as Model 3 because its first member does. For Model 2 it is dropped,
    // although its second member is of that model. The entry without a model appears in neither
    // list.
    EXPECT_EQ(model3[0]->Id(), 100);
    EXPECT_EQ(model3[0]->FamilyStyles()->size(), 2u);  // members of another model stay
    // The disabled style is kept, since the menu doesn't filter by status.
    EXPECT_EQ(model3[1]->Id(), 5);
    auto model2 = Await(Endpoint().GetSkyboxStylesMenuAsync(SkyboxModel::Model2));
    ASSERT_EQ(model2.size(), 1u);
    EXPECT_EQ(model2[0]->Id(), 3);
    EXPECT_EQ(server.Lines(), (std::vector<std::string>{"GET /api/v1/skybox/menu?model_version=3",
                                                        "GET /api/v1/skybox/menu?model_version=2"}));
}

TEST_F(SkyboxWireTest, RefusalsRaiseRestExceptionsAndDebugLogsWithoutTheKey) {
    Start([&](const ReceivedRequest& request) -> ScriptedReply {
        if (request.path == "/api/v1/imagine/requests/8") return {403, R"({"error":"Invalid API key"})"};
        return {200, R"({"tip":"ok"})"};
    });
    try {
        Await(Endpoint().GetSkyboxInfoAsync(8));
        ADD_FAILURE() << "no error";
    } catch (const RestException& error) {
        EXPECT_EQ(error.RestResponse().Code(), 403);
        EXPECT_NE(std::string(error.what()).find("Invalid API key"), std::string::npos);
    }
    // Created after the refused call, so the counts below cover just the two tip requests.
    engine::LogCapture log;
    Await(Endpoint().GetOneTipAsync());
    // Debug logging is off until it is switched on, so the first tip leaves no line.
    EXPECT_EQ(log.Count(engine::LogLevel::Info), 0u);
    Endpoint().SetEnableDebug(true);
    Await(Endpoint().GetOneTipAsync());
    auto lines = log.Texts(engine::LogLevel::Info);
    ASSERT_EQ(lines.size(), 1u);
    // The line starts with the name of the operation, then the HTTP method and the status.
    EXPECT_EQ(lines[0].rfind("GetOneTipAsync -> <b>[GET:200]</b>", 0), 0u) << lines[0];
    EXPECT_EQ(lines[0].find(kKey), std::string::npos);
}
