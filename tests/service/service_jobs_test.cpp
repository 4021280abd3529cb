// Generation and export jobs of skybox-service over loopback HTTP: the records, the state
// machine on the service clock, cancel, the abort and error hooks, the export files and what
// survives a restart.

#include <chrono>
#include <filesystem>
#include <thread>

#include "engine/io/image_codec.hpp"
#include "engine/io/zip_archive.hpp"
#include "service_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace service::testing {
namespace {

// Drives generation and export jobs through their states and checks the records and the files they
// leave. The fixtures differ in how time runs: JobsTest uses the default options, where a job ends
// on its first poll; SlowJobsTest and LargePictureTest have stages of 10 seconds and move the
// service clock by hand; ShortStageTest lets real time pass. RestartTest builds its own services,
// one after another, on a shared file database and data folder. Downloads are decoded through
// Bytes, a view that owns nothing, so the body must outlive its use.
std::span<const std::uint8_t> Bytes(const std::string& body) {
    return {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
}

using JobsTest = ServiceTest;

TEST_F(JobsTest, NewJobIsPendingAndCompletesOnTheNextPollWithItsFiles) {
    auto created = Generate({{"prompt", "sunset over the ocean"}, {"negative_text", "clouds"},
                             {"seed", "77"}, {"skybox_style_id", "111"}});
    for (const char* member : {"id", "obfuscated_id", "skybox_style_id", "skybox_style_name", "model", "status",
                               "queue_position", "type", "file_url", "thumb_url", "depth_map_url", "title",
                               "prompt", "negative_text", "seed", "isMyFavorite", "created_at", "updated_at",
                               "error_message", "pusher_channel", "pusher_event", "api_key_id", "exports"}) {
        EXPECT_TRUE(created.contains(member)) << member;
    }
    EXPECT_EQ(created["status"], "pending");
    EXPECT_EQ(created["seed"], 77);
    EXPECT_EQ(created["negative_text"], "clouds");
    EXPECT_EQ(created["skybox_style_name"], "Oil Painting");
    EXPECT_EQ(created["model"], "Model 3");
    EXPECT_FALSE(created["pusher_channel"].get<std::string>().empty());
    // Left out rather than empty when the job is no remix; the next test has the opposite case.
    EXPECT_FALSE(created.contains("remix_imagine_id"));
    // ISO 8601 in UTC
    EXPECT_EQ(created["created_at"].get<std::string>().size(), 20u);
    // Ten characters of date come before the T at index 10, eight of time and a closing Z after
    // it, twenty in all.
    EXPECT_EQ(created["created_at"].get<std::string>()[10], 'T');

    auto done = Poll(created["id"]);
    EXPECT_EQ(done["status"], "complete");
    for (const char* date : {"dispatched_at", "processing_at", "completed_at"}) EXPECT_TRUE(done.contains(date));
    auto client = Client();
    // A width of 0 means that just the two-to-one shape is checked. The panorama is as wide as the
    // fixture's imageWidth of 128, and the depth map half of that.
    struct File {
        const char* member;
        const char* type;
        int width;
    } files[] = {{"file_url", "image/jpeg", 128}, {"depth_map_url", "image/png", 64}, {"thumb_url", "image/jpeg", 0}};
    for (const auto& f : files) {
        auto url = done[f.member].get<std::string>();
        // rfind with position 0 can match at the start and nowhere else, so this tests for a
        // prefix.
        EXPECT_EQ(url.rfind(service_->BaseUrl() + "/files/", 0), 0u) << url;
        EXPECT_NE(url.find(done["obfuscated_id"].get<std::string>()), std::string::npos) << "names must be unique";
        auto file = client.Get(PathOf(url).c_str());
        ASSERT_TRUE(file);
        ASSERT_EQ(file->status, 200) << url;
        EXPECT_EQ(file->get_header_value("Content-Type"), f.type);
        EXPECT_EQ(file->get_header_value("Content-Length"), std::to_string(file->body.size()));
        auto image = engine::DecodeImage(Bytes(file->body));
        EXPECT_EQ(image.width, image.height * 2) << f.member;
        if (f.width) {
            EXPECT_EQ(image.width, f.width) << f.member;
        }
    }
}

TEST_F(JobsTest, SeedEnhancementHqDepthAndRemix) {
    // Seed 0 and a missing seed both leave the choice to the service, and the record must show the
    // positive seed it picked.
    auto picked = Generate({{"prompt", "lake"}, {"seed", "0"}});
    EXPECT_GT(picked["seed"].get<std::int64_t>(), 0);
    auto absent = Generate({{"prompt", "lake"}});
    EXPECT_GT(absent["seed"].get<std::int64_t>(), 0);

    auto enhanced = Generate({{"prompt", "quiet harbour"}, {"enhance_prompt", "true"}});
    auto again = Generate({{"prompt", "quiet harbour"}, {"enhance_prompt", "true"}});
    const auto text = enhanced["prompt"].get<std::string>();
    EXPECT_NE(text, "quiet harbour");
    EXPECT_NE(text.find("quiet harbour"), std::string::npos);
    // The original has 13 characters, so the rewrite must be longer than 33; one short word added
    // to it would not pass.
    EXPECT_GT(text.size(), std::string("quiet harbour").size() + 20);
    EXPECT_EQ(again["prompt"], enhanced["prompt"]) << "the rewrite is deterministic";
    EXPECT_EQ(Generate({{"prompt", "quiet harbour"}, {"enhance_prompt", "false"}})["prompt"], "quiet harbour");

    auto plain = GenerateComplete({{"prompt", "snowy peaks"}, {"seed", "5"}});
    // Prompt and seed equal those of the plain job, so the wider depth map can be put down to
    // return_depth_hq.
    auto hq = GenerateComplete({{"prompt", "snowy peaks"}, {"seed", "5"}, {"return_depth_hq", "true"}});
    auto client = Client();
    // The temporary reply lives until the end of the full expression, long enough for the view
    // that Bytes makes of its body.
    auto plainDepth = engine::DecodePng16(Bytes(client.Get(PathOf(plain["depth_map_url"]).c_str())->body));
    auto hqDepth = engine::DecodePng16(Bytes(client.Get(PathOf(hq["depth_map_url"]).c_str())->body));
    EXPECT_GT(hqDepth.width, plainDepth.width);

    auto remix = Generate({{"prompt", "snowy peaks at night"}, {"remix_imagine_id", std::to_string(plain["id"].get<int>())}});
    EXPECT_EQ(remix["remix_imagine_id"], plain["id"]);
    EXPECT_EQ(remix["remix_obfuscated_id"], plain["obfuscated_id"]);
    // Read back by a poll to show that the link is stored and not just echoed in the reply to the
    // create request.
    EXPECT_EQ(Poll(remix["id"])["remix_imagine_id"], plain["id"]);
}

// Prompt and seed decide the picture down to the last byte, though each skybox keeps a file of its
// own: a and b match in content and differ in address, while c, with seed 43, differs in content.
TEST_F(JobsTest, SameInputsPaintTheSamePanorama) {
    auto a = GenerateComplete({{"prompt", "desert city"}, {"seed", "42"}});
    auto b = GenerateComplete({{"prompt", "desert city"}, {"seed", "42"}});
    auto c = GenerateComplete({{"prompt", "desert city"}, {"seed", "43"}});
    auto client = Client();
    auto body = [&](const nlohmann::json& r) { return client.Get(PathOf(r["file_url"]).c_str())->body; };
    EXPECT_EQ(body(a), body(b));
    EXPECT_NE(body(a), body(c));
    EXPECT_NE(a["file_url"], b["file_url"]);
}

// A marker in the prompt forces the end state, which the first poll already shows. Both endings
// must carry a message, and the aborted job must not offer a file.
TEST_F(JobsTest, AbortAndErrorHooks) {
    auto aborted = Poll(Generate({{"prompt", "lake [[abort]]"}})["id"]);
    EXPECT_EQ(aborted["status"], "abort");
    EXPECT_FALSE(aborted["error_message"].get<std::string>().empty());
    EXPECT_EQ(aborted["file_url"], "");
    auto failed = Poll(Generate({{"prompt", "lake [[error]]"}})["id"]);
    EXPECT_EQ(failed["status"], "error");
    EXPECT_FALSE(failed["error_message"].get<std::string>().empty());
}

// Starts each export in the table, polls it once to its end and inspects the download by the marks
// of its format. The skybox record must then list the same address under the export's key, so
// type_id, key and content type have to stay in step with the service.
TEST_F(JobsTest, ExportsProduceRealFilesAndJoinTheExportsMap) {
    auto skybox = GenerateComplete({{"prompt", "city skyline at sunset"}});
    auto client = Client();
    struct Case {
        int typeId;
        const char* key;
        const char* contentType;
    } cases[] = {
        {1, "equirectangular-jpg", "image/jpeg"}, {2, "equirectangular-png", "image/png"},
        {3, "cube-map-roblox-png", "application/zip"}, {4, "hdri-hdr", "image/vnd.radiance"},
        {5, "hdri-exr", "image/x-exr"}, {6, "depth-map-png", "image/png"},
        {10, "cube-map-default-png", "application/zip"},
    };
    for (const auto& c : cases) {
        auto started = Json(PostJson("/api/v1/skybox/export",
                                     "{\"skybox_id\":\"" + skybox["obfuscated_id"].get<std::string>() +
                                         "\",\"type_id\":" + std::to_string(c.typeId) + "}"));
        EXPECT_EQ(started["status"], "pending") << c.key;
        EXPECT_EQ(started["type_id"], c.typeId);
        EXPECT_EQ(started["skybox_obfuscated_id"], skybox["obfuscated_id"]);
        for (const char* member : {"id", "file_url", "type", "queue_position", "error_message", "pusher_channel",
                                   "pusher_event", "webhook_url", "created_at"}) {
            EXPECT_TRUE(started.contains(member)) << member;
        }
        auto job = Json(Get("/api/v1/skybox/export/" + started["id"].get<std::string>()));
        // An assertion, because without a complete job there is no file to fetch and inspect
        // below.
        ASSERT_EQ(job["status"], "complete") << c.key << ": " << job.dump();
        auto file = client.Get(PathOf(job["file_url"]).c_str());
        ASSERT_EQ(file->status, 200) << c.key;
        EXPECT_EQ(file->get_header_value("Content-Type"), c.contentType) << c.key;
        const auto& bytes = file->body;
        switch (c.typeId) {
        case 3:
        case 10: {
            auto zip = engine::ZipReader::FromBuffer(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            std::vector<std::string> names;
            for (const auto& entry : zip.Entries()) names.push_back(entry.name);
            // The order in the archive counts as well: entry 0 is read next as a cube face.
            EXPECT_EQ(names, (std::vector<std::string>{"cube_right.png", "cube_left.png", "cube_up.png",
                                                       "cube_down.png", "cube_front.png", "cube_back.png"}));
            // The bytes are copied into a temporary string, which lives until DecodeImage returns.
            // A face is a quarter of the panorama's width: 128 / 4 = 32.
            auto face = engine::DecodeImage(Bytes(std::string(
                reinterpret_cast<const char*>(zip.Read(0).data()), zip.Entries()[0].size)));
            EXPECT_EQ(face.width, 32);
            EXPECT_EQ(face.height, 32);
            break;
        }
        case 4:
            EXPECT_EQ(bytes.rfind("#?RADIANCE\n", 0), 0u);
            EXPECT_NE(bytes.find("-Y 64 +X 128\n"), std::string::npos);
            // Seven is the length of "+X 128\n", the end of the header. The pixels follow without
            // run-length coding, four bytes each: 128 * 64 * 4 = 32768 bytes, and nothing may come
            // after them.
            EXPECT_EQ(bytes.size(), bytes.find("+X 128\n") + 7 + 128 * 64 * 4);
            break;
        case 5:
            // These four bytes open an OpenEXR file.
            EXPECT_EQ(bytes.substr(0, 4), std::string("\x76\x2f\x31\x01", 4));
            break;
        // Types 1, 2 and 6 keep the panorama's shape, twice as wide as high.
        default: {
            auto image = engine::DecodeImage(Bytes(bytes));
            EXPECT_EQ(image.width, image.height * 2) << c.key;
        }
        }
        // Polled again in each pass, since the record read before the loop does not know the
        // exports made in it.
        auto record = Poll(skybox["id"]);
        EXPECT_EQ(record["exports"][c.key], job["file_url"]) << c.key;
    }
}

// Types 7, 8 and 9 are accepted as jobs and fail afterwards, so a caller has to read the reason
// from the job and not from the first reply.
TEST_F(JobsTest, VideoExportsEndInErrorWithAReason) {
    auto skybox = GenerateComplete({{"prompt", "lake"}});
    for (int type : {7, 8, 9}) {
        auto started = Json(PostJson("/api/v1/skybox/export",
                                     nlohmann::json{{"skybox_id", skybox["obfuscated_id"]}, {"type_id", type}}.dump()));
        auto job = Json(Get("/api/v1/skybox/export/" + started["id"].get<std::string>()));
        EXPECT_EQ(job["status"], "error");
        EXPECT_NE(job["error_message"].get<std::string>().find("video"), std::string::npos) << job.dump();
    }
}

// Two kinds of refusal are told apart: an unknown type or a skybox that ended in error gives 400,
// while a skybox or job id that is not found gives 404.
TEST_F(JobsTest, ExportRequestsThatAreRefused) {
    auto done = GenerateComplete({{"prompt", "lake"}});
    auto failed = Poll(Generate({{"prompt", "lake [[error]]"}})["id"]);
    auto body = [](const nlohmann::json& skybox, int type) {
        return nlohmann::json{{"skybox_id", skybox["obfuscated_id"]}, {"type_id", type}}.dump();
    };
    EXPECT_EQ(PostJson("/api/v1/skybox/export", body(done, 99))->status, 400);
    EXPECT_EQ(PostJson("/api/v1/skybox/export", body(failed, 1))->status, 400);
    EXPECT_EQ(PostJson("/api/v1/skybox/export", R"({"skybox_id":"nope","type_id":1})")->status, 404);
    EXPECT_EQ(Get("/api/v1/skybox/export/unknown-job")->status, 404);
}

// Slows both the painting and the state clock, so that a delete can arrive while the files are
// being made.
class LargePictureTest : public ServiceTest {
protected:
    ServiceOptions Options() override {
        auto options = TestOptions(&skipReason_);
        options.imageWidth = 4096;  // painting takes long enough to delete the skybox meanwhile
        options.stageSeconds = 10;
        return options;
    }
};

TEST_F(LargePictureTest, SkyboxDeletedWhilePaintedAheadLeavesNoFiles) {
    auto created = Generate({{"prompt", "sunset over the ocean"}});
    const auto id = std::to_string(created["id"].get<int>());
    // States change at 10, 20 and 30 seconds, so 25 lies in the middle of processing.
    service_->AdvanceTime(25);  // processing: the scheduler paints it ahead of completion
    ASSERT_EQ(Poll(created["id"])["status"], "processing");
    std::this_thread::sleep_for(std::chrono::milliseconds(70));  // the scheduler's next pass starts it
    EXPECT_EQ(Delete("/api/v1/imagine/deleteImagine/" + id)->status, 200);
    // The painting may still run (for long on a loaded machine): its files must be gone once it
    // ends, and without the clean-up they would stay for good.
    const auto obfuscated = created["obfuscated_id"].get<std::string>();
    auto served = [&] {
        std::vector<std::string> left;
        for (const char* suffix : {"-panorama.jpg", "-depth.png", "-thumb.jpg"}) {
            if (Client().Get(("/files/" + obfuscated + suffix).c_str())->status != 404) left.push_back(suffix);
        }
        return left;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    auto left = served();
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        left = served();
    }
    EXPECT_TRUE(left.empty()) << "still served: " << ::testing::PrintToString(left);
}

// With stages of 10 seconds a job hardly moves by itself during a test, so its state follows from
// the clock steps the test makes.
class SlowJobsTest : public ServiceTest {
protected:
    ServiceOptions Options() override {
        auto options = TestOptions(&skipReason_);
        options.stageSeconds = 10;
        return options;
    }
    // Moves the service clock through the HTTP hook instead of the object, and hands back the
    // reply so that refusals can be seen too.
    nlohmann::json AdvanceOverHttp(double seconds) {
        return Json(PostJson("/api/v1/test-hooks/advance-time", nlohmann::json{{"seconds", seconds}}.dump()));
    }
};

// Walks a job through its states in steps of 10 seconds: pending at 0, dispatched at 10,
// processing at 20, complete at 30. The first step goes over HTTP and the others through the
// object, and both must move the same clock.
TEST_F(SlowJobsTest, StatesFollowTheServiceClock) {
    auto created = Generate({{"prompt", "forest at dawn"}});
    const auto id = created["id"].get<std::int64_t>();
    EXPECT_EQ(Poll(id)["status"], "pending");
    EXPECT_EQ(AdvanceOverHttp(10)["success"], "true");
    EXPECT_EQ(Poll(id)["status"], "dispatched");
    service_->AdvanceTime(10);
    auto processing = Poll(id);
    EXPECT_EQ(processing["status"], "processing");
    // The address stays empty until the job completes, even though the picture may have been
    // painted ahead by now.
    EXPECT_EQ(processing["file_url"], "");
    service_->AdvanceTime(10);
    auto complete = Poll(id);
    EXPECT_EQ(complete["status"], "complete");
    EXPECT_FALSE(complete["file_url"].get<std::string>().empty());
    // a second job queues behind nothing once the first has finished
    EXPECT_EQ(Generate({{"prompt", "lake"}})["queue_position"], 0);
    // A negative, a huge and a merely large step are refused alike, and the poll after the loop
    // shows that they left the job as it was.
    for (double refused : {-1.0, 1e300, 4.0e9}) EXPECT_TRUE(AdvanceOverHttp(refused).contains("error")) << refused;
    EXPECT_EQ(Poll(id)["status"], "complete") << "the service still answers";
}

TEST_F(SlowJobsTest, CancelDuringProcessingEndsInAbort) {
    auto id = Generate({{"prompt", "storm over the sea"}})["id"].get<std::int64_t>();
    service_->AdvanceTime(25);
    ASSERT_EQ(Poll(id)["status"], "processing");
    auto cancelled = Json(Delete("/api/v1/imagine/requests/" + std::to_string(id)));
    EXPECT_EQ(cancelled["success"], "true");
    // The clock reaches 55, past the 30 at which the job would have completed, so a cancel that
    // did not last would show here.
    service_->AdvanceTime(30);
    auto record = Poll(id);
    EXPECT_EQ(record["status"], "abort");
    EXPECT_FALSE(record["error_message"].get<std::string>().empty());
    // A job that has ended cannot be cancelled again. The reply says so in its members, where
    // success is a string and not a boolean.
    auto late = Json(Delete("/api/v1/imagine/requests/" + std::to_string(id)));
    EXPECT_EQ(late["success"], "false");
    EXPECT_FALSE(late["error"].get<std::string>().empty());
}

TEST_F(SlowJobsTest, CancelAnExportWhileItRuns) {
    auto id = Generate({{"prompt", "lake"}})["id"].get<std::int64_t>();
    // One step of 30 seconds takes the job through three stages at once; the states between need
    // not be polled.
    service_->AdvanceTime(30);
    auto skybox = Poll(id);
    ASSERT_EQ(skybox["status"], "complete");
    auto job = Json(PostJson("/api/v1/skybox/export",
                             nlohmann::json{{"skybox_id", skybox["obfuscated_id"]}, {"type_id", 2}}.dump()));
    const auto path = "/api/v1/skybox/export/" + job["id"].get<std::string>();
    // The export has stages of its own, counted from its start at 30, so 10 more seconds make it
    // dispatched.
    service_->AdvanceTime(10);
    EXPECT_EQ(Json(Get(path))["status"], "dispatched");
    EXPECT_EQ(Json(Delete(path))["success"], "true");
    auto ended = Json(Get(path));
    EXPECT_EQ(ended["status"], "abort");
    EXPECT_FALSE(ended["error_message"].get<std::string>().empty());
    EXPECT_EQ(Json(Delete(path))["success"], "false");
    // A cancelled export must not appear among the skybox's finished exports.
    EXPECT_FALSE(Poll(id)["exports"].contains("equirectangular-png"));
}

// Stages of 50 ms pass in real time, with no clock steps from the test.
class ShortStageTest : public ServiceTest {
protected:
    ServiceOptions Options() override {
        auto options = TestOptions(&skipReason_);
        options.stageSeconds = 0.05;
        return options;
    }
};

TEST_F(ShortStageTest, JobMovesForwardThroughTheStatesOnItsOwn) {
    const std::vector<std::string> order{"pending", "dispatched", "processing", "complete"};
    auto created = Generate({{"prompt", "mountain lake"}});
    std::size_t reached = 0;
    // Three stages take about 0.15 seconds; 500 polls with pauses of 10 ms allow at least 5 before
    // the test gives up.
    for (int i = 0; i < 500 && reached < 3; ++i) {
        auto status = Poll(created["id"])["status"].get<std::string>();
        auto at = std::find(order.begin(), order.end(), status);
        // An ending such as "error" is not in the list, so it stops the test here, before an index
        // is made from the end iterator.
        ASSERT_NE(at, order.end()) << status;
        auto index = static_cast<std::size_t>(at - order.begin());
        // A slow poll may miss a state, for example going from pending (0) to processing (2), so
        // the index may jump but must not drop.
        EXPECT_GE(index, reached) << "states never go back";
        reached = index;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(reached, 3u);
}

// Start, stop and start again over one file database and data folder.
class RestartTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp_.emplace("skybox-restart");
        folder_ = temp_->Path();
    }
    // Ends the folder at a set point, after the test body has returned and the services that are
    // its locals are gone.
    void TearDown() override { temp_.reset(); }

    // Two calls in one test give the same database file and data folder, which is what lets a
    // second service find the first one's state. The file replaces whatever database TestOptions
    // chose, so these tests keep their state in a file even where the others use PostgreSQL.
    ServiceOptions Options(double stageSeconds, std::vector<std::string> keys = {kKey}) {
        auto options = TestOptions();
        options.database = (folder_ / "state.db").string();
        options.dataDir = folder_ / "data";
        options.stageSeconds = stageSeconds;
        options.apiKeys = std::move(keys);
        return options;
    }

    // Sends one request to a service held by the test. A body that starts with a brace goes out as
    // JSON and others as a form, and a method other than GET or POST is sent as DELETE. Without a
    // reply the result is null; a reply that is not JSON gives a discarded value instead of an
    // exception.
    static nlohmann::json Call(SkyboxService& s, const std::string& method, const std::string& path,
                               const std::string& body = "", const std::string& key = kKey) {
        httplib::Client client("127.0.0.1", s.Port());
        httplib::Headers headers{{"x-api-key", key}};
        httplib::Result r = method == "GET"    ? client.Get(path.c_str(), headers)
                            : method == "POST" ? client.Post(path.c_str(), headers, body,
                                                             body.starts_with("{") ? "application/json"
                                                                                   : "application/x-www-form-urlencoded")
                                               : client.Delete(path.c_str(), headers);
        EXPECT_TRUE(r);
        return r ? nlohmann::json::parse(r->body, nullptr, false) : nlohmann::json();
    }

    std::optional<support::TempFolder> temp_;
    std::filesystem::path folder_;
};

TEST_F(RestartTest, HistoryFavouritesExportsAndFilesSurvive) {
    std::int64_t id = 0;
    std::string panorama;
    {
        SkyboxService first(Options(0));
        first.Start();
        id = Call(first, "POST", "/api/v1/skybox", "prompt=harbour%20at%20night")["id"];
        auto done = Call(first, "GET", "/api/v1/imagine/requests/" + std::to_string(id))["request"];
        ASSERT_EQ(done["status"], "complete");
        panorama = done["file_url"];
        Call(first, "POST", "/api/v1/imagine/favorite/" + std::to_string(id));
        auto job = Call(first, "POST", "/api/v1/skybox/export",
                        nlohmann::json{{"skybox_id", done["obfuscated_id"]}, {"type_id", 6}}.dump());
        EXPECT_EQ(Call(first, "GET", "/api/v1/skybox/export/" + job["id"].get<std::string>())["status"], "complete");
        // The first service has to be down before the second one opens the same database file and
        // folder.
        first.Stop();
    }
    SkyboxService second(Options(0));
    second.Start();
    auto record = Call(second, "GET", "/api/v1/imagine/requests/" + std::to_string(id))["request"];
    EXPECT_EQ(record["status"], "complete");
    EXPECT_EQ(record["isMyFavorite"], true);
    EXPECT_TRUE(record["exports"].contains("depth-map-png"));
    // same file name, served from the new address
    EXPECT_EQ(record["file_url"].get<std::string>().substr(record["file_url"].get<std::string>().rfind('/')),
              panorama.substr(panorama.rfind('/')));
    httplib::Client client("127.0.0.1", second.Port());
    auto url = record["file_url"].get<std::string>();
    EXPECT_EQ(client.Get(url.substr(url.find("/files/")).c_str())->status, 200);
    // Filtering by the key's id leaves out records not made through it, so the one skybox created
    // here is the whole history; a second would mean that the restart repeated it.
    auto history = Call(second, "GET", "/api/v1/imagine/myRequests?api_key_id=" + std::to_string(record["api_key_id"].get<int>()));
    EXPECT_EQ(history["totalCount"], 1);
}

TEST_F(RestartTest, InterruptedJobResumesOnTheNextStart) {
    std::int64_t id = 0;
    {
        // At 100 seconds a stage, the step of 250 lands between 200 and 300, which is processing.
        SkyboxService first(Options(100));
        first.Start();
        id = Call(first, "POST", "/api/v1/skybox", "prompt=lake")["id"];
        first.AdvanceTime(250);  // now processing
        EXPECT_EQ(Call(first, "GET", "/api/v1/imagine/requests/" + std::to_string(id))["request"]["status"], "processing");
    }  // the destructor stops the service
    // The new service has stages of length zero, so the resumed job can end as soon as the clock
    // has caught up.
    SkyboxService second(Options(0));
    second.Start();
    second.AdvanceTime(250);  // the stored times were taken on the first service's advanced clock
    EXPECT_EQ(Call(second, "GET", "/api/v1/imagine/requests/" + std::to_string(id))["request"]["status"], "complete");
}

// Three services run in turn: the key is known, then replaced by another, then given again. The
// skybox made at the start must be out of reach in between and be found at the end, so dropping a
// key must not delete what it owns.
TEST_F(RestartTest, KeysNoLongerGivenAreRefusedAndTheirSkyboxesKept) {
    std::int64_t id = 0;
    {
        SkyboxService first(Options(0, {kKey}));
        first.Start();
        id = Call(first, "POST", "/api/v1/skybox", "prompt=lake")["id"];
    }
    {
        SkyboxService second(Options(0, {kOtherKey}));
        second.Start();
        auto refused = Call(second, "GET", "/api/v1/imagine/requests/" + std::to_string(id));
        EXPECT_TRUE(refused.contains("error")) << refused.dump();
        EXPECT_FALSE(refused.contains("request"));
        // The other key is accepted, so the refusal above comes from the key and not from a
        // service that fails to answer.
        EXPECT_TRUE(Call(second, "GET", "/api/v1/skybox/get-one-tip-unity", "", kOtherKey).contains("tip"));
    }
    SkyboxService third(Options(0, {kKey}));
    third.Start();
    EXPECT_EQ(Call(third, "GET", "/api/v1/imagine/requests/" + std::to_string(id))["request"]["id"], id);
}

// With an empty key list the service makes a development key. The second start has to find that
// key in the stored state, report that it created none, and accept it; a new key here would lock
// users out of their skyboxes after a restart.
TEST_F(RestartTest, DevelopmentKeyIsCreatedOnceAndKept) {
    std::string key;
    {
        SkyboxService first(Options(0, {}));
        first.Start();
        ASSERT_EQ(first.ApiKeys().size(), 1u);
        EXPECT_TRUE(first.CreatedDevelopmentKey());
        key = first.ApiKeys().front();
        EXPECT_EQ(Call(first, "GET", "/api/v1/skybox/get-one-tip-unity", "", key).contains("tip"), true);
    }
    SkyboxService second(Options(0, {}));
    second.Start();
    EXPECT_FALSE(second.CreatedDevelopmentKey());
    EXPECT_EQ(second.ApiKeys(), std::vector<std::string>{key});
    EXPECT_EQ(Call(second, "GET", "/api/v1/skybox/get-one-tip-unity", "", key).contains("tip"), true);
}

}  // namespace
}  // namespace service::testing
