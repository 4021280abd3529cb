// The request/reply protocol of skybox-service over loopback HTTP: menu, generation form
// checks, keys, rate limits, body limits, file serving, tips, favourites and deletion.

#include <chrono>
#include <cmath>
#include <set>

#include "engine/io/image_codec.hpp"
#include "service_fixture.hpp"

namespace service::testing {
namespace {

using ProtocolTest = ServiceTest;

// Walks the menu of each model, passing every style and every family header through the check
// lambda. The flags gather over both models and are asserted after the loops, so a disabled style
// or a style without a limit may come from either model.
TEST_F(ProtocolTest, MenuOffersBothModelsWithEveryMember) {
    // Declared outside the model loop, so an id must be unique across both menus and across family
    // headers as well as their members.
    std::set<int> ids;
    int styles = 0, families = 0;
    bool disabledStyle = false, disabledFamily = false, withLimit = false, withoutLimit = false;
    for (int model : {2, 3}) {
        auto menu = Json(Get("/api/v1/skybox/menu?model_version=" + std::to_string(model)));
        ASSERT_TRUE(menu.is_array());
        for (const auto& entry : menu) {
            // Only a family carries an items array; a plain style is its own entry. The model is
            // then read from the first member of a family, or from the entry itself.
            const bool family = entry.contains("items");
            const auto& first = family ? entry["items"][0] : entry;
            EXPECT_EQ(first["model"], "Model " + std::to_string(model)) << entry.dump();
            EXPECT_EQ(first["model_version"], model);
            // The bool adds 1 for a family and 0 for a plain style.
            families += family;
            if (family && entry["status"] == "disabled") disabledFamily = true;
            auto check = [&](const nlohmann::json& style) {
                for (const char* member : {"name", "id", "type", "description", "image", "image_jpg",
                                           "sort_order", "premium", "new", "experimental", "status",
                                           "model", "model_version"}) {
                    EXPECT_TRUE(style.contains(member)) << member << " missing in " << style.dump();
                }
                // insert() reports false in its second value when the id is already in the set, so
                // each entry may pass through check only once.
                EXPECT_TRUE(ids.insert(style["id"].get<int>()).second) << "id used twice: " << style["id"];
                // The preview is fetched without passing a key header, unlike the API paths, which
                // answer 403 without one.
                auto preview = Client().Get(PathOf(style["image_jpg"]).c_str());
                // A fatal assertion in a lambda returns from the lambda only: the checks below are
                // skipped for this style, and the loops go on with the next one.
                ASSERT_TRUE(preview);
                EXPECT_EQ(preview->status, 200);
                EXPECT_EQ(preview->get_header_value("Content-Type"), "image/jpeg");
                EXPECT_EQ(preview->get_header_value("Content-Length"), std::to_string(preview->body.size()));
                // Looks at the bytes themselves, since the Content-Type header alone would not
                // show that the body really is a JPEG.
                EXPECT_EQ(engine::DetectImageType(std::span(
                              reinterpret_cast<const std::uint8_t*>(preview->body.data()), preview->body.size())),
                          engine::ImageFileType::Jpeg);
            };
            // For a family this checks the header entry, for a plain style the style itself. A
            // family header therefore needs the same members as a style, including a preview image
            // and an id of its own.
            check(entry);
            // A plain style is wrapped in an array of one, so that both shapes run through the
            // same counting loop.
            for (const auto& style : family ? entry["items"] : nlohmann::json::array({entry})) {
                // A plain style was already checked above; a second pass would find its id in the
                // set and fail as a duplicate.
                if (family) check(style);
                // Counts family members and plain styles, but not the family headers.
                ++styles;
                disabledStyle |= style["status"] == "disabled";
                withLimit |= style.contains("max-char");
                withoutLimit |= !style.contains("max-char");
                EXPECT_EQ(style["model"], "Model " + std::to_string(model));
            }
        }
    }
    EXPECT_GE(styles, 12);
    EXPECT_GE(families, 3);
    EXPECT_TRUE(disabledStyle);
    EXPECT_TRUE(disabledFamily);
    EXPECT_TRUE(withLimit);
    EXPECT_TRUE(withoutLimit);
    // The menu answers a model version it does not have with 400, not with an empty list.
    EXPECT_EQ(Get("/api/v1/skybox/menu?model_version=4")->status, 400);
}

// Each case has one thing wrong and is otherwise a form the service could accept, so a 400 points
// at that one field. The long prompt is 601 characters, one over the limit of style 101, and is
// sent again at the end to a style that has no limit.
TEST_F(ProtocolTest, GenerationFormsThatAreRefused) {
    const std::string longPrompt(601, 'a');  // Photoreal (101) accepts 600
    // U+1F600 counts as two UTF-16 units: 300 of them are 600 units, one more is over
    std::string emoji;
    // 301 characters make 602 UTF-16 units. A service that counted code points would see 301, well
    // under 600, and let the prompt through.
    for (int i = 0; i < 301; ++i) emoji += "\xF0\x9F\x98\x80";
    // A finished skybox of the default key, needed below as the remix source that another key must
    // not reach.
    auto first = GenerateComplete({{"prompt", "lake"}});
    struct Case {
        const char* name;
        Fields fields;
    } cases[] = {
        {"missing prompt", {{"skybox_style_id", "101"}}},
        {"blank prompt", {{"prompt", "   "}}},
        {"unknown style", {{"prompt", "lake"}, {"skybox_style_id", "99999"}}},
        {"disabled style", {{"prompt", "lake"}, {"skybox_style_id", "104"}}},
        {"member of a disabled family", {{"prompt", "lake"}, {"skybox_style_id", "211"}}},
        {"style id not a number", {{"prompt", "lake"}, {"skybox_style_id", "abc"}}},
        {"prompt over the style's limit", {{"prompt", longPrompt}, {"skybox_style_id", "101"}}},
        {"prompt over the limit in UTF-16 units", {{"prompt", emoji}, {"skybox_style_id", "101"}}},
        {"negative text over the limit", {{"prompt", "lake"}, {"negative_text", std::string(401, 'n')}, {"skybox_style_id", "101"}}},
        {"prompt not UTF-8", {{"prompt", "lake \xC3"}}},
        {"seed not a number", {{"prompt", "lake"}, {"seed", "12x"}}},
        {"enhance_prompt not a flag", {{"prompt", "lake"}, {"enhance_prompt", "maybe"}}},
        {"remix of an unknown skybox", {{"prompt", "lake"}, {"remix_imagine_id", "987654"}}},
    };
    for (const auto& c : cases) {
        auto result = PostForm(c.fields);
        // A request that got no answer yields an empty result, which must not be dereferenced; the
        // fatal check stops the test before the status is read.
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, 400) << c.name << ": " << result->body;
        EXPECT_TRUE(Json(result).contains("error")) << c.name;
    }
    // a skybox of another key cannot be remixed either
    auto foreign = PostForm({{"prompt", "lake"}, {"remix_imagine_id", std::to_string(first["id"].get<int>())}}, kOtherKey);
    // The same status as for the unknown id 987654 above, so the caller cannot tell from it
    // whether the skybox exists under another key.
    EXPECT_EQ(foreign->status, 400);
    // a long prompt is fine for a style without a limit (103)
    EXPECT_EQ(PostForm({{"prompt", longPrompt}, {"skybox_style_id", "103"}})->status, 200);
}

// Covers bodies that fail before or during parsing, and bodies that parse but have the wrong
// shape: an array where an object is expected, a missing type, or valid JSON sent to the endpoint
// that takes forms. All must give 400 with a JSON error, not a dropped connection.
TEST_F(ProtocolTest, MalformedBodiesGetJsonErrors) {
    auto client = Client();
    struct Case {
        const char* name;
        std::string path, body, type;
    } cases[] = {
        {"export body not JSON", "/api/v1/skybox/export", "{\"skybox_id\": ", "application/json"},
        {"export body not an object", "/api/v1/skybox/export", "[1,2]", "application/json"},
        {"export without type", "/api/v1/skybox/export", "{\"skybox_id\":\"abc\"}", "application/json"},
        {"generation as JSON", "/api/v1/skybox", "{\"prompt\":\"lake\"}", "application/json"},
        {"multipart without its closing boundary", "/api/v1/skybox",
         "\r\n--XYZ\r\nContent-disposition: form-data; name=\"prompt\"\r\n\r\nlake", "multipart/form-data; boundary=XYZ"},
    };
    for (const auto& c : cases) {
        auto result = client.Post(c.path.c_str(), Auth(), c.body, c.type.c_str());
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, 400) << c.name << ": " << result->body;
        EXPECT_TRUE(Json(result).contains("error")) << c.name;
    }
}

// The byte FF never occurs in UTF-8, and C3 must be followed by a continuation byte, which 28 is
// not. In a form field or query value this is a bad request, 400; in the id part of a path it
// merely names nothing, 404.
TEST_F(ProtocolTest, ValuesThatAreNotUtf8GetClearRefusals) {
    struct Case {
        const char* method;
        std::string path, body;
        int status;
    } cases[] = {
        {"POST", "/api/v1/skybox", "prompt=lake&seed=%FF", 400},
        {"POST", "/api/v1/skybox", "prompt=lake&skybox_style_id=1%FF", 400},
        {"POST", "/api/v1/skybox", "prompt=lake&enhance_prompt=%C3%28", 400},
        // NUL is no character of a text: neither store keeps it as one
        {"POST", "/api/v1/skybox", "prompt=lake%00sea", 400},
        {"POST", "/api/v1/skybox", "prompt=lake&negative_text=fog%00", 400},
        {"GET", "/api/v1/imagine/myRequests?status=%FF", "", 400},
        {"GET", "/api/v1/imagine/requests/%FF", "", 404},
        {"GET", "/api/v1/skybox/export/%FF", "", 404},
        {"DELETE", "/api/v1/skybox/export/%FF", "", 404},
    };
    auto client = Client();
    for (const auto& c : cases) {
        // The method is turned into a std::string because comparing two char pointers with ==
        // would compare addresses. Whatever is neither GET nor POST goes out as DELETE.
        httplib::Result result = std::string(c.method) == "GET"    ? client.Get(c.path.c_str(), Auth())
                                 : std::string(c.method) == "POST" ? client.Post(c.path.c_str(), Auth(), c.body,
                                                                                 "application/x-www-form-urlencoded")
                                                                   : client.Delete(c.path.c_str(), Auth());
        ASSERT_TRUE(result) << c.path;
        EXPECT_EQ(result->status, c.status) << c.method << " " << c.path << " " << c.body << ": " << result->body;
        // The error reply must itself be readable JSON, which it would not be if it repeated the
        // undecoded byte in its text.
        EXPECT_TRUE(Json(result).contains("error")) << c.path;
    }
}

TEST_F(ProtocolTest, MultipartFormWithControlImageAsTheClientSendsIt) {
    // A 16 by 8 picture with three bytes per pixel, 384 bytes in all. Setting every third byte
    // from index 0 fills only the red channel.
    std::vector<std::uint8_t> pixels(16 * 8 * 3, 0);
    for (std::size_t i = 0; i < pixels.size(); i += 3) pixels[i] = 255;  // red
    auto png = engine::EncodePng(pixels.data(), 16, 8, 3);
    const std::string boundary = "Ab3dEf6hIj9kLm2nOp5qRs8tUv1wXy4zAb7cDe0F";
    // Builds one text part. It opens with the line break that ends the part before it and adds
    // none after its value, so the parts can simply be joined; the body as a whole then starts
    // with a line break ahead of the first boundary, which the service has to accept.
    auto text = [&](const std::string& name, const std::string& value) {
        return "\r\n--" + boundary + "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n" +
               "Content-disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value;
    };
    // The PNG is appended through an iterator range, which keeps its zero bytes; building the
    // string from a C string would cut it at the first one. The last boundary carries two extra
    // dashes, which close the form.
    std::string body = text("prompt", "red desert at noon") + text("skybox_style_id", "201") +
                       text("control_model", "scribble") + "\r\n--" + boundary +
                       "\r\nContent-Type: image/png\r\nContent-disposition: form-data; name=\"control_image\"; "
                       "filename=\"control_image.png\"\r\n\r\n" +
                       std::string(png.begin(), png.end()) + "\r\n--" + boundary + "--\r\n";
    auto result = Client().Post("/api/v1/skybox", Auth(), body, ("multipart/form-data; boundary=" + boundary).c_str());
    ASSERT_TRUE(result);
    ASSERT_EQ(result->status, 200) << result->body;
    auto record = Json(result);
    EXPECT_EQ(record["prompt"], "red desert at noon");
    EXPECT_EQ(record["skybox_style_id"], 201);
    EXPECT_EQ(record["model"], "Model 2");
    EXPECT_EQ(Poll(record["id"])["status"], "complete");

    // A complete form with its closing boundary, so the multipart parsing has nothing to object to
    // and only the content of the image part is wrong.
    std::string broken = text("prompt", "lake") + "\r\n--" + boundary +
                         "\r\nContent-Type: image/png\r\nContent-disposition: form-data; name=\"control_image\"; "
                         "filename=\"control_image.png\"\r\n\r\nnot a picture\r\n--" + boundary + "--\r\n";
    auto refused = Client().Post("/api/v1/skybox", Auth(), broken, ("multipart/form-data; boundary=" + boundary).c_str());
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 400);
    // The message has to name the field, so that a refusal for some other reason does not pass for
    // this one.
    EXPECT_NE(Json(refused)["error"].get<std::string>().find("control_image"), std::string::npos);
}

// The ids in these paths need not exist and the POST bodies are empty: the key has to be checked
// first, or the answer would be 404 or 400 in place of 403.
TEST_F(ProtocolTest, EveryApiPathRefusesMissingAndUnknownKeys) {
    const std::vector<std::pair<std::string, std::string>> paths{
        {"GET", "/api/v1/skybox/menu?model_version=3"}, {"POST", "/api/v1/skybox"},
        {"GET", "/api/v1/imagine/requests/1"},           {"DELETE", "/api/v1/imagine/requests/1"},
        {"GET", "/api/v1/imagine/myRequests"},           {"POST", "/api/v1/imagine/favorite/1"},
        {"DELETE", "/api/v1/imagine/deleteImagine/1"},   {"POST", "/api/v1/skybox/export"},
        {"GET", "/api/v1/skybox/export/abc"},            {"DELETE", "/api/v1/skybox/export/abc"},
        {"GET", "/api/v1/skybox/get-one-tip-unity"},     {"POST", "/api/v1/test-hooks/tips"},
    };
    auto client = Client();
    for (const auto& [method, path] : paths) {
        for (const std::string key : {"", "not-a-key"}) {
            httplib::Headers headers;
            // The empty string stands for a request with no key header at all, not for a header
            // with an empty value.
            if (!key.empty()) headers.emplace("x-api-key", key);
            httplib::Result result = method == "GET"    ? client.Get(path.c_str(), headers)
                                     : method == "POST" ? client.Post(path.c_str(), headers, "", "application/x-www-form-urlencoded")
                                                        : client.Delete(path.c_str(), headers);
            ASSERT_TRUE(result) << method << " " << path;
            EXPECT_EQ(result->status, 403) << method << " " << path << " key '" << key << "'";
            EXPECT_TRUE(Json(result).contains("error"));
        }
    }
}

// Another key gets 404 rather than 403 for a skybox it does not own, the same answer as for an id
// that was never given out.
TEST_F(ProtocolTest, EachKeySeesOnlyItsOwnSkyboxes) {
    auto mine = GenerateComplete({{"prompt", "my own lake"}});
    const auto id = std::to_string(mine["id"].get<int>());
    for (const auto& path : {"/api/v1/imagine/requests/" + id}) {
        EXPECT_EQ(Get(path, kOtherKey)->status, 404);
        EXPECT_EQ(Delete(path, kOtherKey)->status, 404);
    }
    EXPECT_EQ(Client().Post(("/api/v1/imagine/favorite/" + id).c_str(), Auth(kOtherKey))->status, 404);
    EXPECT_EQ(Delete("/api/v1/imagine/deleteImagine/" + id, kOtherKey)->status, 404);
    // Filtering the history by a foreign id is no error: it gives a list with a total of 0.
    auto theirs = Json(Get("/api/v1/imagine/myRequests?imagine_id=" + id, kOtherKey));
    EXPECT_EQ(theirs["totalCount"], 0);
    auto export_ = PostJson("/api/v1/skybox/export",
                            nlohmann::json{{"skybox_id", mine["obfuscated_id"]}, {"type_id", 1}}.dump(), kOtherKey);
    EXPECT_EQ(export_->status, 404);
    // Two deletes with the other key were refused above, so this also shows that a refused delete
    // changes nothing.
    EXPECT_EQ(Poll(mine["id"])["status"], "complete");  // still there for its owner
}

// The favourite call takes no value: each POST inverts the flag, so two in a row bring it back to
// false.
TEST_F(ProtocolTest, FavoriteFlipsAndDeleteRemovesRecordAndFiles) {
    auto record = GenerateComplete({{"prompt", "forest lake"}});
    const auto id = std::to_string(record["id"].get<int>());
    auto client = Client();
    auto liked = Json(client.Post(("/api/v1/imagine/favorite/" + id).c_str(), Auth()));
    EXPECT_EQ(liked["imagine"]["isMyFavorite"], true);
    EXPECT_EQ(liked["imagine"]["id"], record["id"]);
    auto unliked = Json(client.Post(("/api/v1/imagine/favorite/" + id).c_str(), Auth()));
    EXPECT_EQ(unliked["imagine"]["isMyFavorite"], false);

    const auto panorama = PathOf(record["file_url"]);
    // The file has to be served before the deletion, otherwise the 404 after it would prove
    // nothing.
    EXPECT_EQ(client.Get(panorama.c_str())->status, 200);
    auto deleted = Delete("/api/v1/imagine/deleteImagine/" + id);
    EXPECT_EQ(deleted->status, 200);
    EXPECT_EQ(Json(deleted)["success"], "Item deleted successfully");
    EXPECT_EQ(Get("/api/v1/imagine/requests/" + id)->status, 404);
    EXPECT_EQ(client.Get(panorama.c_str())->status, 404);
    // Deleting is not repeatable with the same answer: the second call finds no record and gets
    // 404 with an error.
    auto again = Delete("/api/v1/imagine/deleteImagine/" + id);
    EXPECT_EQ(again->status, 404);
    EXPECT_TRUE(Json(again).contains("error"));
    EXPECT_EQ(Delete("/api/v1/imagine/deleteImagine/not-a-number")->status, 404);
}

TEST_F(ProtocolTest, FilePathsThatTryToLeaveTheDataFolderAreNotFound) {
    auto record = GenerateComplete({{"prompt", "lake"}});
    auto client = Client();
    // Shows that the file route works at all; without this, every 404 below could come from a
    // broken route.
    ASSERT_EQ(client.Get(PathOf(record["file_url"]).c_str())->status, 200);
    // The paths vary how the step upwards is written: plain or percent-encoded dots, encoded
    // slashes, encoded backslashes and a doubled slash. The %00 case starts with a preview's name
    // and would match it if the name were cut at the zero byte. An empty name and one starting
    // with a dot are not found either.
    for (const char* path : {"/files/..%2f..%2f..%2fetc%2fpasswd", "/files/%2e%2e%2f%2e%2e%2fetc%2fpasswd",
                             "/files/..", "/files/%2e%2e", "/files/../../etc/passwd", "/files//etc/passwd",
                             "/files/%2fetc%2fpasswd", "/files/.%2e/files", "/files/..%5c..%5cetc",
                             "/files/style-101-preview.jpg%00.png", "/files/", "/files/.hidden"}) {
        auto result = client.Get(path);
        ASSERT_TRUE(result) << path;
        EXPECT_EQ(result->status, 404) << path;
        // A Unix passwd file normally holds a line for root, so this catches a reply that carries
        // the file's text even under a 404 status.
        EXPECT_EQ(result->body.find("root:"), std::string::npos) << path;
    }
}

TEST_F(ProtocolTest, BodiesOverThirtyTwoMebibytesAreRefused) {
    // The 7 characters of the field name and equals sign plus the 16 extra bytes put the body 23
    // bytes over 32 MiB, so this tests just above the limit.
    std::string body = "prompt=" + std::string(32u * 1024u * 1024u + 16u, 'a');
    // The service reads and drops the whole body before it answers, so the client must be given
    // time to send 32 MiB: on a loaded machine that is more than the library's 5 s default.
    auto client = Client();
    client.set_write_timeout(120);
    client.set_read_timeout(120);
    auto result = client.Post("/api/v1/skybox", Auth(), body, "application/x-www-form-urlencoded");
    ASSERT_TRUE(result) << httplib::to_string(result.error());
    EXPECT_EQ(result->status, 413);
    EXPECT_TRUE(Json(result).contains("error"));
}

TEST_F(ProtocolTest, TipsAndTheEmptyTipList) {
    auto tip = Json(Get("/api/v1/skybox/get-one-tip-unity"));
    ASSERT_TRUE(tip["tip"].is_string());
    // rfind with start position 0 can match only at the very beginning, which makes this a test
    // for the prefix.
    EXPECT_EQ(tip["tip"].get<std::string>().rfind("<p>", 0), 0u);

    // The hook replaces the service's whole tip list; the empty list stays in force until SetTips
    // below puts a tip back.
    auto emptied = PostJson("/api/v1/test-hooks/tips", R"({"tips": []})");
    EXPECT_EQ(emptied->status, 200);
    auto none = Get("/api/v1/skybox/get-one-tip-unity");
    EXPECT_EQ(none->status, 404);
    EXPECT_NE(none->body.find("There is no skybox tips!"), std::string::npos);

    // With a single tip in the list the answer is fixed, whichever way the service picks one.
    service_->SetTips({"<p>only one</p>"});
    EXPECT_EQ(Json(Get("/api/v1/skybox/get-one-tip-unity"))["tip"], "<p>only one</p>");
    // An element that is not a string is refused.
    EXPECT_EQ(PostJson("/api/v1/test-hooks/tips", R"({"tips": [1]})")->status, 400);
}

class RateLimitTest : public ServiceTest {
protected:
    // Lowers the limit to three requests, so that a handful of calls uses up a window.
    ServiceOptions Options() override {
        auto options = TestOptions(&skipReason_);
        options.rateLimit = 3;
        return options;
    }
};

TEST_F(RateLimitTest, WindowPerKeyWithHeadersAndRetryAfter) {
    // Windows are whole clock minutes: the test starts at the beginning of one, so that its
    // requests cannot straddle two on a slow machine.
    const double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    // If the clock stands 5.5 s into a minute, it moves 54.5 s to the next full one. Exactly on a
    // minute it moves a whole 60 s, which is again the start of a window.
    service_->AdvanceTime(60 - std::fmod(now, 60.0));
    // The header already counts the request it answers: of three allowed, the first reply shows 2
    // and the third, still served, shows 0.
    for (int remaining : {2, 1, 0}) {
        auto result = Get("/api/v1/skybox/get-one-tip-unity");
        ASSERT_TRUE(result);
        ASSERT_EQ(result->status, 200);
        EXPECT_EQ(result->get_header_value("X-RateLimit-Limit"), "3");
        EXPECT_EQ(result->get_header_value("X-RateLimit-Remaining"), std::to_string(remaining));
    }
    // A different path from the three requests before, yet refused: the window belongs to the key
    // and is shared by its paths.
    auto refused = Get("/api/v1/skybox/menu?model_version=3");
    ASSERT_TRUE(refused);
    ASSERT_EQ(refused->status, 429);
    EXPECT_EQ(refused->get_header_value("X-RateLimit-Limit"), "3");
    EXPECT_EQ(refused->get_header_value("X-RateLimit-Remaining"), "0");
    // stoi throws on a missing or empty header, which fails the test. A window lasts a minute, so
    // the wait can be at most 60 s, and 0 would tell the client to retry while still shut out.
    const int retry = std::stoi(refused->get_header_value("Retry-After"));
    EXPECT_GE(retry, 1);
    EXPECT_LE(retry, 60);
    EXPECT_TRUE(Json(refused).contains("error"));
    // another key has its own window
    EXPECT_EQ(Get("/api/v1/skybox/get-one-tip-unity", kOtherKey)->status, 200);
    // the next window opens again
    service_->AdvanceTime(61);
    // The 61 s step is longer than a window, so it lands in a later one from any point of the
    // minute. A remaining count of 2 shows that the full allowance is back, less this request.
    auto next = Get("/api/v1/skybox/get-one-tip-unity");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200);
    EXPECT_EQ(next->get_header_value("X-RateLimit-Remaining"), "2");
}

}  // namespace
}  // namespace service::testing
