/*
 * Checks the skybox records of the SDK by feeding them small JSON texts and comparing what the
 * accessors, the text forms and the error messages give back. Replies go in through the static
 * FromJson readers or the free readers beneath them, and refusals are expected as JsonReadError.
 * The later tests go the other way and look at what is sent: control images, query pairs, export
 * bodies and polling delays. Each test builds its own records and shares no changing state with
 * the others, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <unordered_set>

#include "engine/io/image_codec.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "sdk/skybox/default_export_options.hpp"
#include "sdk/skybox/json_reader.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/skybox_export_request.hpp"
#include "sdk/skybox/skybox_history.hpp"
#include "sdk/skybox/skybox_history_parameters.hpp"
#include "sdk/skybox/skybox_info.hpp"
#include "sdk/skybox/skybox_info_request.hpp"
#include "sdk/skybox/skybox_request.hpp"
#include "sdk/skybox/skybox_style.hpp"

using namespace vellacor;
using nlohmann::json;

namespace {

// The text must itself be valid JSON: json::parse runs first and would throw the parser's own
// exception, not the JsonReadError the refusal tests wait for.
SkyboxInfoPtr Skybox(const char* text) {
    return SkyboxInfo::FromJson(json::parse(text));
}

// FromJson gives a style by value here, unlike SkyboxInfo, so it is moved into a shared pointer to
// suit the functions that take a SkyboxStylePtr.
SkyboxStylePtr StyleOf(const char* text) {
    return std::make_shared<const SkyboxStyle>(SkyboxStyle::FromJson(json::parse(text)));
}

}  // namespace

// ---- enumerations ----

TEST(SkyboxJson, StatusReadsFromNamesInAnyCaseAndFromNumbers) {
    struct Case {
        json value;
        Status expected;
    };
    // Number 4 and the text "4" both mean Complete, so digits inside a string are read as a number
    // and not looked up as a name. A JSON null falls back to Status::All instead of failing.
    const Case cases[] = {
        {"COMPLETE", Status::Complete}, {"Complete", Status::Complete},
        {"complete", Status::Complete}, {4, Status::Complete},
        {"4", Status::Complete},        {"abort", Status::Abort},
        {"Processing", Status::Processing}, {nullptr, Status::All},
        // Numbers outside the enumeration are kept: the polling loops treat them as failures.
        {17, static_cast<Status>(17)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadEnum<Status>(c.value, "status"), c.expected) << c.value.dump();
    }
}

TEST(SkyboxJson, ModelReadsTheGivenTextTheNameAndNumbersAndWritesTheText) {
    // The model has two spellings, the wire text with a blank ("Model 3") and the enumerator name
    // without one ("Model3"). Both are read, but only the wire text is written.
    EXPECT_EQ(ReadEnum<SkyboxModel>("Model 3", "model"), SkyboxModel::Model3);
    EXPECT_EQ(ReadEnum<SkyboxModel>("model 2", "model"), SkyboxModel::Model2);
    EXPECT_EQ(ReadEnum<SkyboxModel>("Model3", "model"), SkyboxModel::Model3);
    EXPECT_EQ(ReadEnum<SkyboxModel>(2, "model"), SkyboxModel::Model2);
    EXPECT_EQ(WriteEnum(SkyboxModel::Model2), json("Model 2"));
    EXPECT_EQ(WriteEnum(Status::Complete), json("Complete"));
    // A value with no name survives in both directions: it is written as the JSON number 9, not as
    // a string, while EnumName gives its digits as text.
    EXPECT_EQ(WriteEnum(static_cast<Status>(9)), json(9));
    EXPECT_EQ(EnumName(static_cast<Status>(9)), "9");
}

TEST(SkyboxJson, UnknownNamesAndWrongShapesFailNamingTheMember) {
    // Caught by hand because the message matters as well as the type: it has to quote the member
    // and repeat the refused value, so that a bad reply can be traced.
    try {
        Skybox(R"({"id": 1, "status": "melted"})");
        FAIL() << "no error";
    } catch (const JsonReadError& error) {
        EXPECT_NE(std::string(error.what()).find("\"status\""), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("melted"), std::string::npos) << error.what();
    }
    EXPECT_THROW(Skybox(R"({"id": "twelve"})"), JsonReadError);
    // 4294967296 is 2 to the 32nd, one past what 32 bits can hold. Cut down to 32 bits it would
    // become id 0, so the reader has to check the range before narrowing.
    EXPECT_THROW(Skybox(R"({"id": 4294967296})"), JsonReadError);
    EXPECT_THROW(Skybox(R"({"created_at": "yesterday"})"), JsonReadError);
    // Valid JSON of the wrong shape: an array where the record needs an object.
    EXPECT_THROW(Skybox(R"([1, 2])"), JsonReadError);
    EXPECT_THROW(ParseJson("<html>"), JsonReadError);
}

// A reply that is not JSON is a JsonReadError whatever the parser's reason, a number too large
// for a double included (it used to escape as the parser's own out_of_range).
TEST(SkyboxJson, AReplyThatIsNotJsonIsAJsonReadError) {
    // Besides the oversized numbers, the list covers an empty body, an unclosed object, a trailing
    // comma and a string holding the byte 0xFF, which can't occur in UTF-8.
    for (const char* body : {"", "{", "{\"id\": 1,}", "2e4444", "{\"seed\": -1e99999}", "[1e400]", "\"\xff\""}) {
        EXPECT_THROW(ParseJson(body), JsonReadError) << body;
    }
}

TEST(SkyboxJson, DatesReadIso8601AndWriteUtc) {
    struct Case {
        const char* text;
        const char* written;
    };
    // The offset is subtracted to reach UTC: 09:08:09+02:00 becomes 07:08:09, and 07:08:09-0130
    // becomes 08:38:09. A time without a zone counts as UTC and a bare date as midnight. Fractions
    // are cut to six digits, not rounded (.123456789 gives .123456), and left out when there are
    // none.
    const Case cases[] = {
        {"2024-05-06T07:08:09Z", "2024-05-06T07:08:09Z"},
        {"2024-05-06T07:08:09.250000Z", "2024-05-06T07:08:09.250000Z"},
        {"2024-05-06 07:08:09", "2024-05-06T07:08:09Z"},
        {"2024-05-06T09:08:09+02:00", "2024-05-06T07:08:09Z"},
        {"2024-05-06T07:08:09.123456789-0130", "2024-05-06T08:38:09.123456Z"},
        {"2024-05-06", "2024-05-06T00:00:00Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatDateTime(ParseDateTime(c.text)), c.written) << c.text;
    // Fields are checked against the calendar, not just for their digits: 2024 is a leap year, yet
    // February 30 is refused. Text left over after a complete date is an error too.
    for (const char* bad : {"2024-13-01", "2024-02-30T00:00:00Z", "2024-05-06T25:00", "06/05/2024",
                            "2024-05-06T07:08:09Zjunk"}) {
        EXPECT_THROW(ParseDateTime(bad), JsonReadError) << bad;
    }
}

// ---- SkyboxInfo ----

TEST(SkyboxInfoRecord, ReadsEveryWireMember) {
    // Wire names don't follow one style: isMyFavorite is in camel case among names with
    // underscores, and the remix id arrives as remix_imagine_id.
    auto skybox = Skybox(R"({
        "id": 42, "obfuscated_id": "ob42", "skybox_style_id": 7, "skybox_style_name": "Fantasy",
        "model": "Model 3", "status": "complete", "queue_position": 3, "type": "skybox",
        "file_url": "http://h/a.jpg", "thumb_url": "http://h/t.jpg",
        "depth_map_url": "http://h/d.png", "title": "T", "prompt": "a sunset",
        "negative_text": "fog", "seed": 99, "remix_imagine_id": 5, "remix_obfuscated_id": "ob5",
        "isMyFavorite": true, "created_at": "2024-01-02T03:04:05Z", "error_message": "",
        "pusher_channel": "ch", "pusher_event": "ev", "api_key_id": 11,
        "exports": {"hdri-hdr": "http://h/x.hdr"}})");
    EXPECT_EQ(skybox->Id(), 42);
    EXPECT_EQ(static_cast<std::int32_t>(*skybox), 42);
    EXPECT_EQ(skybox->ObfuscatedId(), "ob42");
    EXPECT_EQ(skybox->SkyboxStyleId(), 7);
    EXPECT_EQ(skybox->Model(), SkyboxModel::Model3);
    EXPECT_EQ(skybox->Status(), Status::Complete);
    EXPECT_EQ(skybox->QueuePosition(), 3);
    EXPECT_EQ(skybox->MainTextureUrl(), "http://h/a.jpg");
    EXPECT_EQ(skybox->DepthTextureUrl(), "http://h/d.png");
    EXPECT_EQ(skybox->NegativeText(), "fog");
    EXPECT_EQ(skybox->Seed(), 99);
    EXPECT_EQ(skybox->RemixId(), 5);
    EXPECT_TRUE(skybox->IsMyFavorite());
    // Compared through FormatDateTime, so this line relies on the date reader and writer tested
    // above.
    EXPECT_EQ(FormatDateTime(skybox->CreatedAt()), "2024-01-02T03:04:05Z");
    EXPECT_EQ(skybox->ApiKeyId(), 11);
    EXPECT_EQ(skybox->Exports().at("hdri-hdr"), "http://h/x.hdr");
}

TEST(SkyboxInfoRecord, ExportsAlwaysOfferThePanoramaAndTheDepthMap) {
    auto missing = Skybox(R"({"file_url": "http://h/main.jpg", "depth_map_url": "http://h/depth.png"})");
    // The whole map is compared, so exactly these two entries may appear when the reply has no
    // exports member. The panorama entry is filled from file_url and the depth entry from
    // depth_map_url.
    EXPECT_EQ(missing->Exports(),
              (std::map<std::string, std::string>{{"depth-map-png", "http://h/depth.png"},
                                                   {"equirectangular-png", "http://h/main.jpg"}}));

    auto listed = Skybox(
        R"({"file_url": "http://h/main.jpg", "exports": {"equirectangular-png": "http://h/other.png"}})");
    // An address the service lists itself wins: file_url fills the panorama entry only when the
    // key is absent.
    EXPECT_EQ(listed->Exports().at("equirectangular-png"), "http://h/other.png");
    // Added even without a depth address.
    ASSERT_TRUE(listed->Exports().contains("depth-map-png"));
    EXPECT_EQ(listed->Exports().at("depth-map-png"), "");
}

TEST(SkyboxInfoRecord, TextFormLeavesDefaultsOutAndNamesModelAndStatusByProperty) {
    auto skybox = Skybox(R"({"id": 3, "status": "processing", "model": "Model 2",
                             "remix_imagine_id": 0, "seed": 0, "isMyFavorite": false,
                             "prompt": "forest", "file_url": "u"})");
    // The match is exact, including member order and the indent of two blanks. Seed 0 and the
    // false favourite flag vanish as defaults, but a remix id of 0 that was present in the reply
    // is kept. The exports appear although the input had none, because reading the record adds
    // them.
    EXPECT_EQ(skybox->ToString(), R"({
  "id": 3,
  "Model": "Model 2",
  "Status": "Processing",
  "file_url": "u",
  "prompt": "forest",
  "remix_imagine_id": 0,
  "exports": {
    "depth-map-png": "",
    "equirectangular-png": "u"
  }
})");
    // The text form reads back (member names match without regard to case).
    auto again = SkyboxInfo::FromJson(json::parse(skybox->ToString()));
    EXPECT_EQ(again->Status(), Status::Processing);
    EXPECT_EQ(again->Model(), SkyboxModel::Model2);
}

// A service names its files on the web: an address of another scheme would have the program
// read, copy or show a local file, so the record is refused naming the member.
TEST(SkyboxInfoRecord, AddressesOfOtherSchemesThanTheWebAreRefused) {
    // The record is held as a function so that it is built only when its case runs. A member name
    // means the read must fail and name that member; nullptr means it must succeed.
    struct Case {
        const char* name;
        std::function<json()> record;
        const char* member;  // nullptr: read
    };
    // The base record is valid by itself, so a refusal can only come from the one member added
    // here.
    auto skybox = [](const char* member, json value) {
        json record{{"id", 1}, {"status", "complete"}};
        record[member] = std::move(value);
        return record;
    };
    // The scheme is judged without regard to case and after leading blanks, so "FILE:" and "
    // file:" don't slip past. Blank text and an address with no scheme still read. An entry inside
    // exports is reported by its dotted path, such as exports.hdri-hdr.
    const Case cases[] = {
        {"panorama at a file", [&] { return skybox("file_url", "file:///etc/passwd"); }, "file_url"},
        {"depth map in capitals", [&] { return skybox("depth_map_url", "FILE:///etc/passwd"); }, "depth_map_url"},
        {"thumbnail after blanks", [&] { return skybox("thumb_url", "  file:/etc/passwd"); }, "thumb_url"},
        {"an export at ftp", [&] { return skybox("exports", {{"hdri-hdr", "ftp://host/x.hdr"}}); }, "exports.hdri-hdr"},
        {"https", [&] { return skybox("file_url", "https://files.example/p.jpg"); }, nullptr},
        {"http in capitals", [&] { return skybox("file_url", "HTTP://files.example/p.jpg"); }, nullptr},
        {"blank", [&] { return skybox("depth_map_url", "  "); }, nullptr},
        {"no scheme", [&] { return skybox("file_url", "pano.jpg"); }, nullptr},
    };
    for (const auto& c : cases) {
        if (!c.member) {
            EXPECT_NO_THROW(SkyboxInfo::FromJson(c.record())) << c.name;
            continue;
        }
        try {
            SkyboxInfo::FromJson(c.record());
            // ADD_FAILURE doesn't end the test, so the remaining cases still run and report under
            // their own names.
            ADD_FAILURE() << c.name << ": read";
        } catch (const JsonReadError& error) {
            // The member is searched for with its quotes, so the name can't match by chance inside
            // a longer word of the message.
            EXPECT_NE(std::string(error.what()).find(std::string("\"") + c.member + "\""), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
    // Export jobs and styles hold addresses as well and keep the same rule as skyboxes.
    EXPECT_THROW(SkyboxExportRequest::FromJson(json{{"id", "e"}, {"file_url", "file:///etc/passwd"}}), JsonReadError);
    EXPECT_THROW(SkyboxStyle::FromJson(json{{"id", 5}, {"image_jpg", "file:///etc/passwd"}}), JsonReadError);
}

TEST(SkyboxInfoRecord, WrapperReadsRequestOrImagine) {
    // The record sits under either "request" or "imagine", and both land in the same SkyboxInfo
    // field. With neither member the read fails, so callers don't get a wrapper without a record.
    EXPECT_EQ(SkyboxInfoRequest::FromJson(json::parse(R"({"request": {"id": 8}})")).SkyboxInfo->Id(), 8);
    EXPECT_EQ(SkyboxInfoRequest::FromJson(json::parse(R"({"imagine": {"id": 9}})")).SkyboxInfo->Id(), 9);
    EXPECT_THROW(SkyboxInfoRequest::FromJson(json::parse(R"({"other": {}})")), JsonReadError);
}

TEST(SkyboxHistoryRecord, ReadsThePageInOrderAndListsItsItems) {
    // totalCount is independent of the page size: 12 is reported while the page carries two
    // records.
    auto page = SkyboxHistory::FromJson(
        json::parse(R"({"data": [{"id": 5}, {"id": 4}], "totalCount": 12, "has_more": true})"));
    ASSERT_EQ(page->Items().size(), 2u);
    EXPECT_EQ(page->Items()[0]->Id(), 5);
    EXPECT_EQ(page->Skyboxes()[1]->Id(), 4);
    EXPECT_EQ(page->TotalCount(), 12);
    EXPECT_TRUE(page->HasMore());
    auto items = page->ListItems();
    ASSERT_EQ(items.size(), 2u);
    // ListItems gives plain pointers to the page's own records, not copies. They own nothing, so
    // the records must be kept alive while the list is in use.
    EXPECT_EQ(items[0], page->Items()[0].get());
}

TEST(SkyboxExportRequestRecord, ReadsAnIdSentAsANumberAndHasTheFixedText) {
    // The numeric id 77 is kept as the text "77", and a null file_url reads as an empty string, so
    // a pending job without a file yet is not an error.
    auto job = SkyboxExportRequest::FromJson(
        json::parse(R"({"id": 77, "status": "pending", "type_id": 4, "file_url": null})"));
    EXPECT_EQ(job->Id(), "77");
    EXPECT_EQ(job->Status(), Status::Pending);
    EXPECT_EQ(job->TypeId(), 4);
    EXPECT_EQ(job->FileUrl(), "");
    EXPECT_EQ(job->ToString(), "VellacorSDK.SkyboxExportRequest");
}

// ---- styles ----

TEST(SkyboxStyleRecord, EqualityAndHashGoByIdAlone) {
    // a and b share an id but differ in name and premium flag; c shares only its name with a.
    // Together they show that no other field enters the comparison.
    auto a = StyleOf(R"({"id": 5, "name": "A"})");
    auto b = StyleOf(R"({"id": 5, "name": "B", "premium": true})");
    auto c = StyleOf(R"({"id": 6, "name": "A"})");
    EXPECT_TRUE(*a == *b);
    EXPECT_FALSE(*a == *c);
    // Equal styles must have equal hashes or the unordered set below could keep both. Since a and
    // b count as one, three inserts leave two elements.
    EXPECT_EQ(std::hash<SkyboxStyle>()(*a), std::hash<SkyboxStyle>()(*b));
    std::unordered_set<SkyboxStyle> set{*a, *b, *c};
    EXPECT_EQ(set.size(), 2u);
    // SameStyle works on pointers and accepts null on either side: two nulls are the same, one
    // null is not. StyleId likewise answers 0 for null.
    EXPECT_TRUE(SameStyle(a, b));
    EXPECT_FALSE(SameStyle(a, nullptr));
    EXPECT_FALSE(SameStyle(nullptr, a));
    EXPECT_TRUE(SameStyle(nullptr, nullptr));
    EXPECT_EQ(StyleId(nullptr), 0);
    EXPECT_EQ(static_cast<std::int32_t>(*c), 6);
}

// A menu as the service sends it: a single style, a family of two, a disabled single style.
std::vector<SkyboxStylePtr> FindMenu() {
    auto style = [](const char* text) { return std::make_shared<SkyboxStyle>(SkyboxStyle::FromJson(json::parse(text))); };
    return {style(R"({"id":5,"name":"Sketch","status":"active"})"),
            style(R"({"id":7,"name":"Worlds","items":[{"id":71,"name":"Dusk","status":"disabled"},{"id":72,"name":"Noon"}]})"),
            style(R"({"id":9,"name":"Old","status":"disabled"})")};
}

// StyleId turns a null result into 0, and no style in the menu has id 0, so one number per case
// covers both a found style and none.
TEST(SkyboxStyleRecord, FindStyleSearchesFamiliesAndNeverAnswersWithOne) {
    struct Case {
        const char* name;
        StyleQuery query;
        std::int32_t expected;  // 0: none
    };
    const Case cases[] = {
        {"single style", {.id = 5}, 5},
        {"family member", {.id = 72}, 72},
        {"a family's own id finds nothing", {.id = 7}, 0},
        {"unknown id", {.id = 4}, 0},
        {"disabled member when any will do", {.id = 71}, 71},
        {"disabled member skipped", {.id = 71, .enabledOnly = true}, 0},
        {"disabled single skipped", {.id = 9, .enabledOnly = true}, 0},
        {"first of all", {}, 5},
    };
    const auto menu = FindMenu();
    for (const auto& c : cases) EXPECT_EQ(StyleId(FindStyle(menu, c.query)), c.expected) << c.name;
    // Without an id the first enabled one in menu order, a family's members in theirs.
    const std::vector<SkyboxStylePtr> familyFirst{menu[1], menu[0]};
    // The family now comes first. Its member 71 is disabled and passed over; 72 carries no status,
    // which counts as enabled, so it is chosen before the single style 5.
    EXPECT_EQ(StyleId(FindStyle(familyFirst, {.enabledOnly = true})), 72);
    EXPECT_EQ(FindStyle({}, {}), nullptr);
}

TEST(SkyboxStyleRecord, AllStylesIsIdZeroWithNothingElse) {
    // A default-constructed style stands for "All Styles". Its id of 0 is the value the history
    // query leaves out, and the text form drops it as well.
    SkyboxStyle all;
    EXPECT_EQ(all.Name(), "All Styles");
    EXPECT_EQ(static_cast<std::int32_t>(all), 0);
    EXPECT_FALSE(all.MaxChar().has_value());
    EXPECT_FALSE(all.IsFamily());
    EXPECT_FALSE(all.Premium() || all.New() || all.Experimental());
    EXPECT_EQ(all.ToString(), R"({"name":"All Styles"})");
}

TEST(SkyboxStyleRecord, ReadsLimitsBadgesAndFamilies) {
    auto family = StyleOf(R"({"id": 100, "name": "Family", "sort_order": 2, "new": true,
        "items": [{"id": 1, "name": "One", "model": "Model 3", "max-char": 600,
                   "negative-text-max-char": 200, "image_jpg": "http://h/1.jpg",
                   "status": "disabled"},
                  {"id": 2, "name": "Two", "model": "Model 2"}]})");
    ASSERT_TRUE(family->IsFamily());
    // Only the members carry a model; the family keeps the enumeration's zero value, and its text
    // form below writes no model for it.
    EXPECT_EQ(family->Model(), SkyboxModel{});  // no model of its own
    const auto& members = *family->FamilyStyles();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]->MaxChar(), 600);
    EXPECT_EQ(members[0]->NegativeTextMaxChar(), 200);
    EXPECT_EQ(members[0]->ImageJpg(), "http://h/1.jpg");
    // A style's status is kept as plain text, unlike the Status enumeration of a skybox.
    EXPECT_EQ(members[0]->Status(), "disabled");
    EXPECT_FALSE(members[1]->MaxChar().has_value());
    EXPECT_EQ(members[1]->Model(), SkyboxModel::Model2);
    // The literals join into one compact line. Members are written in a fixed order, not the order
    // they were read in: name comes before id, and status and model come last. Absent limits are
    // skipped.
    EXPECT_EQ(family->ToString(),
              R"({"name":"Family","id":100,"sort_order":2,"new":true,"items":[)"
              R"({"name":"One","id":1,"max-char":600,"negative-text-max-char":200,)"
              R"("image_jpg":"http://h/1.jpg","status":"disabled","model":"Model 3"},)"
              R"({"name":"Two","id":2,"model":"Model 2"}]})");
}

// ---- SkyboxRequest ----

TEST(SkyboxRequestRecord, StyleIdIsAlwaysPresentAndTheControlModelFollowsTheModel) {
    // A prompt without a style is allowed and sends id 0; only a control image makes the style
    // necessary.
    SkyboxRequest plain(nullptr, "a desert");
    EXPECT_EQ(plain.SkyboxStyleId(), 0);
    EXPECT_EQ(plain.ControlImage(), nullptr);
    EXPECT_FALSE(plain.Seed().has_value());

    auto model2 = StyleOf(R"({"id": 20, "model": "Model 2"})");
    auto model3 = StyleOf(R"({"id": 30, "model": "Model 3"})");
    // The request takes ownership of the stream. An empty file name is replaced by
    // control_image.png, and the control model comes from the style's model: "scribble" for Model
    // 2, "remix" for Model 3.
    SkyboxRequest scribble(model2, "p", std::make_unique<std::istringstream>("bytes"), "");
    EXPECT_EQ(scribble.SkyboxStyleId(), 20);
    EXPECT_EQ(scribble.ControlModel(), "scribble");
    EXPECT_EQ(scribble.ControlImageFileName(), "control_image.png");
    SkyboxRequest remix(model3, "p", std::make_unique<std::istringstream>("bytes"), "sketch.png");
    EXPECT_EQ(remix.ControlModel(), "remix");
    EXPECT_EQ(remix.ControlImageFileName(), "sketch.png");
    // Release gives up the control image, so ControlImage must be read before it; afterwards it
    // answers null.
    remix.Release();
    EXPECT_EQ(remix.ControlImage(), nullptr);

    // The style decides the control model, so an image without a style is refused in the
    // constructor, before any request could be sent.
    EXPECT_THROW(SkyboxRequest(nullptr, "p", std::make_unique<std::istringstream>("x"), "f.png"),
                 ArgumentNullException);
}

TEST(SkyboxRequestRecord, ATextureControlImageIsSentAsPngTopRowFirst) {
    auto style = StyleOf(R"({"id": 1, "model": "Model 3"})");
    // 1 x 2: bottom row red, top row blue (textures store the bottom row first).
    auto texture = engine::Texture2D::FromPixels(1, 2, engine::TextureFormat::RGB24,
                                                 {255, 0, 0, 0, 0, 255});
    texture->SetName("sketch");
    SkyboxRequest request(style, "p", texture);
    EXPECT_EQ(request.ControlImageFileName(), "sketch.png");
    ASSERT_NE(request.ControlImage(), nullptr);
    // Reading to the end uses up the request's stream, so the bytes are kept here for decoding.
    // The extra parentheses around the first iterator stop the line from being parsed as a
    // function declaration.
    std::string bytes((std::istreambuf_iterator<char>(*request.ControlImage())), {});
    auto image = engine::DecodeImage(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 3);
    // Asserted first, because the six expected bytes make sense only for two rows of one pixel
    // with three channels.
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ((std::vector<std::uint8_t>(image.pixels.begin(), image.pixels.end())),
              (std::vector<std::uint8_t>{0, 0, 255, 255, 0, 0}));

    // A texture without a name gets the same default file name as a stream with an empty one.
    auto unnamed = engine::Texture2D::FromPixels(1, 1, engine::TextureFormat::RGB24, {1, 2, 3});
    EXPECT_EQ(SkyboxRequest(style, "p", unnamed).ControlImageFileName(), "control_image.png");
}

// ---- history query ----

TEST(SkyboxHistoryQuery, PairsComeInWireOrderUnderTheirConditions) {
    // Copied into a vector of pairs so that the comparison covers order as well as content.
    auto pairs = [](const SkyboxHistoryParameters& parameters) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const auto& [key, value] : parameters.ToQueryParameters()) out.emplace_back(key, value);
        return out;
    };
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // An offset of 0 is sent because it was set, while a favourites flag of false is left out even
    // though it was set: my_likes appears only when true.
    SkyboxHistoryParameters page;
    page.SetLimit(18);
    page.SetOffset(0);
    page.SetOrder(SortOrder::Desc);
    page.SetFavoritesOnly(false);
    EXPECT_EQ(pairs(page), (Pairs{{"limit", "18"}, {"offset", "0"}, {"order", "DESC"}}));

    // Style id 0 and a filter made only of blanks mean no restriction, so neither produces a pair.
    SkyboxHistoryParameters all;
    all.SetSkyboxStyleId(0);  // "All Styles"
    all.SetQueryFilter("   ");
    EXPECT_TRUE(pairs(all).empty());

    // The setters are called in a different order from the expected pairs, which shows that the
    // output order is fixed and doesn't follow the calls. The offset was not set and is missing.
    SkyboxHistoryParameters full;
    full.SetSkyboxStyleId(12);
    full.SetGeneratedBy(3);
    full.SetFavoritesOnly(true);
    full.SetQueryFilter("red & blue");
    full.SetOrder(SortOrder::Asc);
    full.SetLimit(5);
    EXPECT_EQ(pairs(full), (Pairs{{"limit", "5"},
                                  {"order", "ASC"},
                                  {"query", "red & blue"},  // raw: the address builder escapes
                                  {"my_likes", "true"},
                                  {"api_key_id", "3"},
                                  {"skybox_style_id", "12"}}));
}

// ---- export options ----

TEST(DefaultExportOptionsTable, HoldsTheTenBuiltInKinds) {
    // The option is held by reference, so the table looks at the built-in objects themselves and
    // makes no copies.
    struct Row {
        const SkyboxExportOption& option;
        int id;
        const char* name;
        const char* key;
        bool premium;
    };
    const Row rows[] = {
        {DefaultExportOptions::Equirectangular_JPG(), 1, "JPG", "equirectangular-jpg", false},
        {DefaultExportOptions::Equirectangular_PNG(), 2, "PNG", "equirectangular-png", false},
        {DefaultExportOptions::CubeMap_Roblox_PNG(), 3, "Cube Map - Roblox", "cube-map-roblox-png", true},
        {DefaultExportOptions::HDRI_HDR(), 4, "HDRI HDR", "hdri-hdr", true},
        {DefaultExportOptions::HDRI_EXR(), 5, "HDRI EXR", "hdri-exr", true},
        {DefaultExportOptions::DepthMap_PNG(), 6, "Depth Map", "depth-map-png", true},
        {DefaultExportOptions::Video_LandScape_MP4(), 7, "Video Landscape", "video-landscape-mp4", true},
        {DefaultExportOptions::Video_Portrait_MP4(), 8, "Video Portrait", "video-portrait-mp4", true},
        {DefaultExportOptions::Video_Square_MP4(), 9, "Video Square", "video-square-mp4", true},
        {DefaultExportOptions::CubeMap_PNG(), 10, "Cube Map - Default", "cube-map-default-png", true},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.option.Id(), row.id);
        EXPECT_EQ(row.option.Name(), row.name);
        EXPECT_EQ(row.option.Key(), row.key);
        // An option converts to its key, so it can stand where a key string is expected.
        EXPECT_EQ(static_cast<const std::string&>(row.option), row.key);
        EXPECT_EQ(row.option.IsPremium(), row.premium) << row.key;
    }
    // Addresses are compared: Find must return the same object as the accessor, not an equal copy.
    // It accepts the key or the id written as text, so "10" finds the default cube map, and an
    // unknown text gives null.
    EXPECT_EQ(DefaultExportOptions::Find("hdri-exr"), &DefaultExportOptions::HDRI_EXR());
    EXPECT_EQ(DefaultExportOptions::Find("10"), &DefaultExportOptions::CubeMap_PNG());
    EXPECT_EQ(DefaultExportOptions::Find("gif"), nullptr);
}

TEST(SkyboxExportBody, IsCompactJsonWithTheIdEscaped) {
    EXPECT_EQ(SkyboxEndpoint::ExportRequestBody("abc", DefaultExportOptions::HDRI_EXR().Id()),
              R"({"skybox_id":"abc","type_id":5})");
    // A crafted id stays one string: it cannot add members to the request.
    auto crafted = SkyboxEndpoint::ExportRequestBody(R"(x","type_id":1,"y":")", 6);
    // Parsed back instead of compared as text: two members and an unchanged id show that the
    // quotes within it were escaped.
    auto parsed = json::parse(crafted);
    EXPECT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed["skybox_id"], R"(x","type_id":1,"y":")");
    EXPECT_EQ(parsed["type_id"], 6);
}

TEST(SkyboxPolling, IntervalIsTruncatedToWholeMilliseconds) {
    using std::chrono::milliseconds;
    // The interval is given in seconds, and one second applies when it is absent. An explicit 0 is
    // respected and does not fall back to that default.
    EXPECT_EQ(SkyboxEndpoint::PollingDelay(std::nullopt), milliseconds(1000));
    EXPECT_EQ(SkyboxEndpoint::PollingDelay(2.5), milliseconds(2500));
    // 0.0019 s is 1.9 ms, which becomes 1 ms and not 2. Negative intervals are raised to zero, so
    // the delay can't be negative.
    EXPECT_EQ(SkyboxEndpoint::PollingDelay(0.0019), milliseconds(1));
    EXPECT_EQ(SkyboxEndpoint::PollingDelay(0.0), milliseconds(0));
    EXPECT_EQ(SkyboxEndpoint::PollingDelay(-3.0), milliseconds(0));
}
