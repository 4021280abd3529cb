// Every command of `vellacor` run end to end against the reference service.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

#include "cli_fixture.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/io/zip_archive.hpp"

using namespace vellacor::cli::testing;

namespace {

// Reads the file in binary through stream buffer iterators, so whitespace and line-end bytes reach
// the decoder unchanged. A file that cannot be opened gives an empty buffer, which is passed to
// DecodeImage like any other.
engine::DecodedImage DecodeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    return engine::DecodeImage(bytes);
}

// directory_iterator promises no order, so the paths are sorted to make indexing and failure
// output repeatable. The listing is not recursive, counts subfolders as entries, and throws when
// the folder does not exist, so a command that never created its output folder fails the test
// here.
std::vector<std::filesystem::path> FilesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Only the last path component is compared, so a folder name cannot cause a match. The suffix need
// not be an extension: "depth.png" picks out the depth map among the PNG files.
bool EndsWith(const std::filesystem::path& path, std::string_view suffix) {
    return path.filename().string().ends_with(suffix);
}

}  // namespace

using CliCommandsTest = CliTest;

TEST_F(CliCommandsTest, StylesListsBothModelsOrOneWithIdsBadgesAndLimits) {
    auto both = Run({"styles"});
    // ASSERT rather than EXPECT: after a failed run the text checks below would only add noise,
    // and the message already carries stderr.
    ASSERT_EQ(both.status, 0) << both.err;
    EXPECT_NE(both.out.find("Model 2\n"), std::string::npos) << both.out;
    EXPECT_NE(both.out.find("Model 3\n"), std::string::npos);
    EXPECT_NE(both.out.find("101  Photoreal  prompt up to 600, negative text up to 400"), std::string::npos);
    EXPECT_NE(both.out.find("Realism (family 1001)"), std::string::npos);
    EXPECT_NE(both.out.find("[premium]"), std::string::npos);
    EXPECT_NE(both.out.find("[disabled]"), std::string::npos);

    auto model3 = Run({"styles", "--model", "3", "--json"});
    ASSERT_EQ(model3.status, 0) << model3.err;
    auto json = model3.Json();
    ASSERT_TRUE(json.is_array());
    ASSERT_FALSE(json.empty());
    // Collects the ids of the top-level entries and of the styles nested in families, so the two
    // checks at the end hold wherever in the list a style sits.
    std::set<int> ids;
    for (const auto& entry : json) {
        EXPECT_EQ(entry.value("model", ""), "Model 3") << entry.dump();
        // An entry without "items" is a plain style and contributes only its own id. The empty
        // array given as default lets both kinds go through the same loop.
        for (const auto& member : entry.value("items", nlohmann::json::array())) ids.insert(member["id"].get<int>());
        ids.insert(entry["id"].get<int>());
    }
    // One id from each side: 101 must be present and 201 absent, so a list that ignored --model
    // and returned both catalogues would fail on the second check.
    EXPECT_TRUE(ids.count(101));
    EXPECT_FALSE(ids.count(201)) << "a Model 2 style in the Model 3 list";
}

TEST_F(CliCommandsTest, GenerateSavesPanoramaDepthAndExportsThatDecodeAndPrintsTheRecord) {
    // The two exports are requested in the two accepted forms, by name and by number. The short
    // polling interval keeps the waiting for the jobs brief.
    auto result = Run({"--json", "--polling-interval", "0.02", "generate", "sunset over the ocean", "--style",
                       "101", "--seed", "42", "--negative", "boats", "--export", "cube-map-default-png",
                       "--export", "4", "--out", out.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    auto record = result.Json();
    EXPECT_EQ(record["Status"], "Complete");
    EXPECT_EQ(record["prompt"], "sunset over the ocean");
    EXPECT_EQ(record["negative_text"], "boats");
    EXPECT_EQ(record["seed"], 42);
    EXPECT_EQ(record["skybox_style_id"], 101);
    EXPECT_TRUE(record["exports"].contains("cube-map-default-png")) << record.dump(2);
    // This is the export requested as "4": the record lists it under its name, not under the
    // number.
    EXPECT_TRUE(record["exports"].contains("hdri-hdr"));
    const int id = record["id"].get<int>();
    // Progress went to stderr, the record alone to stdout.
    EXPECT_NE(result.err.find("skybox " + std::to_string(id) + ": complete"), std::string::npos) << result.err;

    auto files = FilesIn(out);
    // Four files: the panorama, the depth map, the zip for the cube map and the .hdr. The fixture
    // does not create this folder, so whatever is in it was written by the command.
    ASSERT_EQ(files.size(), 4u) << result.err;
    int images = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        if (EndsWith(file, ".jpg") || EndsWith(file, ".png")) {
            // The panorama at the service's width; the depth map is smaller, but also 2:1.
            auto image = DecodeFile(file);
            // The depth map is told apart by its name alone. The expected sizes are 256 by 128 for
            // the panorama and 128 by 64 for the depth map.
            EXPECT_EQ(image.width, EndsWith(file, "depth.png") ? 128 : 256);
            // Doubling the height avoids integer division: a width of 257 halved would round to
            // 128 and pass, while 128 * 2 is 256 and does not.
            EXPECT_EQ(image.height * 2, image.width);
            ++images;
        } else if (EndsWith(file, ".zip")) {
            auto zip = engine::ZipReader::Open(file);
            int faces = 0;
            for (std::size_t i = 0; i < zip.Entries().size(); ++i) {
                // Folder entries have no image data to decode, so they are skipped and do not
                // count towards the six faces.
                if (zip.Entries()[i].isDirectory) continue;
                auto bytes = zip.Read(i);
                EXPECT_GT(engine::DecodeImage(bytes).width, 0);
                ++faces;
            }
            EXPECT_EQ(faces, 6);
        } else {
            EXPECT_TRUE(EndsWith(file, ".hdr"));
            // rfind with position 0 can match only at the very start, which makes it a prefix
            // test. The signature is checked in place of decoding the picture.
            EXPECT_EQ(ReadFile(file).rfind("#?RADIANCE", 0), 0u);
        }
    }
    // The branches accept any mix of the file types, so the total of four alone would not show
    // that both pictures are there.
    EXPECT_EQ(images, 2) << "the panorama and the depth map";
}

// Covers the options that change what the service is asked for. Success is read from the returned
// record for the remix and the model, and from a refusal for the control image, since the record
// checks do not show that the image was read.
TEST_F(CliCommandsTest, GenerateOptionsReachTheServiceAndAControlImageIsSent) {
    auto original = Generate("misty forest");
    const int originalId = original["id"].get<int>();

    const auto png = work / "control.png";
    // An 8 by 8 picture with three bytes per pixel, 192 bytes in all, each set to 200. The size
    // and channel count passed to EncodePng must match this buffer.
    std::vector<std::uint8_t> pixels(8 * 8 * 3, 200);
    auto encoded = engine::EncodePng(pixels.data(), 8, 8, 3);
    // The stream is a temporary, so it is flushed and closed at the end of this statement. The
    // child process started next therefore finds a complete file.
    std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(encoded.data()),
                                                static_cast<std::streamsize>(encoded.size()));
    // The original was made with the default style 101, a Model 3 style, and the remix uses 201,
    // so the model check below cannot be met by a value carried over from the original.
    auto remix = Generate("misty forest in winter", 201,
                          {"--remix", std::to_string(originalId), "--control-image", png.string(), "--enhance"});
    EXPECT_EQ(remix["Status"], "Complete");
    EXPECT_EQ(remix["remix_imagine_id"], originalId);
    EXPECT_EQ(remix["Model"], "Model 2") << "the style's model comes from the Model 2 catalogue";

    // The service reads the control image: a file that is no picture is refused by it.
    const auto text = work / "notes.txt";
    std::ofstream(text) << "not a picture";
    // Run is called directly because Generate expects exit status 0. The file exists, so the
    // command line is acceptable and the status is 1; a path that is no file at all is a usage
    // error with status 2.
    auto refused = Run({"--polling-interval", "0.02", "generate", "forest", "--style", "101", "--control-image",
                        text.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("is not a readable PNG or JPEG image"), std::string::npos) << refused.err;
}

TEST_F(CliCommandsTest, StatusShowsTheRecordReadablyAndAsJson) {
    const int id = Generate("desert dunes at noon")["id"].get<int>();

    auto readable = Run({"status", std::to_string(id)});
    ASSERT_EQ(readable.status, 0) << readable.err;
    // Only the text around the parentheses is checked, here as a prefix and in the next check from
    // the closing one onwards. What stands between them is left open.
    EXPECT_EQ(readable.out.rfind("skybox " + std::to_string(id) + " (", 0), 0u) << readable.out;
    EXPECT_NE(readable.out.find("): complete\n"), std::string::npos);
    EXPECT_NE(readable.out.find("prompt:    desert dunes at noon\n"), std::string::npos);
    EXPECT_NE(readable.out.find("style:     Photoreal (id 101), Model 3\n"), std::string::npos);
    // No export was requested for this skybox, so this entry is one that the record has without
    // asking.
    EXPECT_NE(readable.out.find("equirectangular-png"), std::string::npos);

    auto json = Run({"status", std::to_string(id), "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_EQ(json.Json()["id"], id);
    EXPECT_EQ(json.Json()["prompt"], "desert dunes at noon");
}

TEST_F(CliCommandsTest, HistoryAppliesEachFilterAndSendsNothingForOptionsNotGiven) {
    // The service starts every key with a few sample skyboxes; the cases look at what the test
    // made, and at the whole page where a filter must exclude the samples.
    auto before = Run({"history", "--json"}).Json();
    // Must be read before anything is generated: it is the number of records that precede the
    // test's own in ascending order, and the paging case computes its offset from it.
    const int samples = before["totalCount"].get<int>();
    // The order of these three calls fixes the expected lists: newest first gives snow, city,
    // forest. Each filter also needs its own mark: city alone is made with style 111, and snow
    // alone has "xylophone" in its prompt.
    const int forest = Generate("forest lake")["id"].get<int>();
    const int city = Generate("city at night", 111)["id"].get<int>();
    const int snow = Generate("glacier xylophone peaks")["id"].get<int>();
    const std::set<int> made{forest, city, snow};
    // Marks city alone, before any case runs, so that --likes has exactly one skybox to return.
    ASSERT_EQ(Run({"favorite", std::to_string(city)}).status, 0);
    // The id of the key is read from a record instead of being assumed. The three skyboxes are
    // made with the same key, so any of them would do.
    auto apiKeyId = Run({"status", std::to_string(forest), "--json"}).Json()["api_key_id"].get<int>();

    // Two levels of strictness: ids is compared with the page reduced to the test's own skyboxes,
    // and wholePage additionally demands that no sample appears. It is false where samples may
    // rightly be on the page.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::vector<int> ids;  // of the skyboxes the test made, in the page's order
        bool wholePage;        // the page holds nothing else
    };
    // In the paging case a page holds one record, so in ascending order the samples fill pages 0
    // to samples - 1. Forest is then page samples and city page samples + 1. With 3 samples the
    // offset is 4, the fifth record.
    const std::vector<Case> cases{
        {"no filters: newest first", {}, {snow, city, forest}, false},
        {"oldest first", {"--order", "asc"}, {forest, city, snow}, false},
        {"order in capitals", {"--order", "DESC"}, {snow, city, forest}, false},
        {"a page of one, counted in pages", {"--limit", "1", "--offset", std::to_string(samples + 1), "--order", "asc"},
         {city}, true},
        {"query with a blank", {"--query", "xylophone peaks"}, {snow}, true},
        {"favourites only", {"--likes"}, {city}, true},
        {"style", {"--style", "111"}, {city}, false},
        {"generated by this key", {"--generated-by", std::to_string(apiKeyId)}, {snow, city, forest}, true},
        {"generated by another key", {"--generated-by", std::to_string(apiKeyId + 1000)}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"history", "--json"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        auto result = Run(arguments);
        ASSERT_EQ(result.status, 0) << result.err;
        std::vector<int> ids;
        std::vector<int> all;
        for (const auto& item : result.Json().value("data", nlohmann::json::array())) {
            all.push_back(item["id"]);
            if (made.count(item["id"])) ids.push_back(item["id"]);
            // Samples may have style 111 as well, so this case cannot require the whole page to
            // match. Checking the style of each item still catches a filter that was ignored.
            if (c.arguments.size() == 2 && c.arguments[0] == "--style") {
                EXPECT_EQ(item["skybox_style_id"], 111);
            }
        }
        EXPECT_EQ(ids, c.ids) << result.out;
        // The comparison above drops records the test did not make, so it would miss a sample that
        // slipped through a filter. Here the unreduced page must match, in the same order.
        if (c.wholePage) {
            EXPECT_EQ(all, c.ids) << result.out;
        }
    }

    // City was made with style 111, which the table shows by its name, Oil Painting, and the star
    // marks the favourite. The count line goes to stderr, apart from the rows.
    auto readable = Run({"history", "--likes"});
    ASSERT_EQ(readable.status, 0) << readable.err;
    EXPECT_NE(readable.out.find("complete   *  Oil Painting"), std::string::npos) << readable.out;
    EXPECT_NE(readable.out.find("city at night"), std::string::npos);
    EXPECT_NE(readable.err.find("1 shown of 1"), std::string::npos) << readable.err;
}

TEST_F(CliCommandsTest, FavoriteTogglesAndDeleteRemovesTheSkybox) {
    const int id = Generate("ocean cliffs")["id"].get<int>();

    auto liked = Run({"favorite", std::to_string(id), "--json"});
    ASSERT_EQ(liked.status, 0) << liked.err;
    EXPECT_EQ(liked.Json()["isMyFavorite"], true);
    EXPECT_NE(liked.err.find("is now a favourite"), std::string::npos);
    // The same command again: it flips the mark instead of setting it, so the second call has to
    // undo the first.
    auto unliked = Run({"favorite", std::to_string(id), "--json"});
    ASSERT_EQ(unliked.status, 0) << unliked.err;
    // Accepts a record that leaves the field out as well as one that has it as false.
    EXPECT_FALSE(unliked.Json().value("isMyFavorite", false));

    auto deleted = Run({"delete", std::to_string(id)});
    ASSERT_EQ(deleted.status, 0) << deleted.err;
    // Compared in full, so anything else written to stdout would fail the test.
    EXPECT_EQ(deleted.out, "deleted skybox " + std::to_string(id) + "\n");
    auto gone = Run({"status", std::to_string(id)});
    EXPECT_EQ(gone.status, 1);
    // One line saying what failed, with the status and the service's reason; the dump only with --debug.
    EXPECT_EQ(gone.err, "vellacor status: GET " + service_->BaseUrl() + "/api/v1/imagine/requests/" +
                            std::to_string(id) + " failed: 404 Skybox " + std::to_string(id) + " not found\n");
    auto debugged = Run({"--debug", "status", std::to_string(id)});
    EXPECT_EQ(debugged.status, 1);
    EXPECT_NE(debugged.err.find("[GET:404]"), std::string::npos) << debugged.err;
    EXPECT_EQ(debugged.err.find("<color="), std::string::npos) << "markup is for consoles that show it";

    // Deleting is not idempotent: a skybox that is already gone is reported as a failure.
    auto again = Run({"delete", std::to_string(id)});
    EXPECT_EQ(again.status, 1) << again.err;
}

TEST_F(CliCommandsTest, TipPrintsTheServiceTipOrFailsWhenItHasNone) {
    // The service runs inside the test process, so its tips can be replaced between runs without
    // restarting it. The markup is expected to come through unchanged.
    service_->SetTips({"<p>Use <b>night</b> for stars.</p>"});
    auto tip = Run({"tip"});
    ASSERT_EQ(tip.status, 0) << tip.err;
    EXPECT_EQ(tip.out, "<p>Use <b>night</b> for stars.</p>\n");
    auto json = Run({"tip", "--json"});
    EXPECT_EQ(json.Json()["tip"], "<p>Use <b>night</b> for stars.</p>");

    // A tip is the service's text: its control characters reach the terminal as escapes.
    service_->SetTips({"<p>Dusk\x1b]0;owned\a\x1b[2J</p>"});
    auto control = Run({"tip"});
    ASSERT_EQ(control.status, 0) << control.err;
    // The doubled backslashes stand for one printed backslash: the ESC byte comes out as the two
    // characters \e and the BEL byte as \a, while ordinary text and tags stay as they are.
    EXPECT_EQ(control.out, "<p>Dusk\\e]0;owned\\a\\e[2J</p>\n");

    service_->SetTips({});
    auto none = Run({"tip"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("There is no skybox tips!"), std::string::npos) << none.err;
}

TEST_F(CliCommandsTest, ExportSavesACubeMapZipAndAnHdrFile) {
    // Generate is called without --out, so the output folder holds nothing but what the export
    // commands below save and the file counts can be exact.
    const int id = Generate("forest clearing")["id"].get<int>();

    auto cube = Run({"--polling-interval", "0.02", "export", std::to_string(id), "--type", "cube-map-default-png",
                     "--out", out.string()});
    ASSERT_EQ(cube.status, 0) << cube.err;
    EXPECT_EQ(cube.out.rfind("cube-map-default-png http://", 0), 0u) << cube.out;
    EXPECT_NE(cube.err.find("(Cube Map - Default) of skybox " + std::to_string(id) + ": complete"),
              std::string::npos)
        << cube.err;
    auto files = FilesIn(out);
    ASSERT_EQ(files.size(), 1u);
    ASSERT_TRUE(EndsWith(files[0], ".zip"));
    auto zip = engine::ZipReader::Open(files[0]);
    EXPECT_EQ(zip.Entries().size(), 6u);

    // Exports into the same folder as before, so the count of two below also shows that the first
    // export is still there.
    auto hdr = Run({"--polling-interval", "0.02", "--json", "export", std::to_string(id), "--type", "4", "--out",
                    out.string()});
    ASSERT_EQ(hdr.status, 0) << hdr.err;
    EXPECT_TRUE(hdr.Json()["exports"].contains("hdri-hdr"));
    EXPECT_EQ(FilesIn(out).size(), 2u);

    // The status of the record now lists both exports.
    auto record = ServiceGet("/api/v1/imagine/requests/" + std::to_string(id))["request"];
    EXPECT_TRUE(record["exports"].contains("cube-map-default-png")) << record.dump(2);
}

TEST_F(CliCommandsTest, DownloadSavesIntoTheCacheOrADestinationAndKeepsExistingFiles) {
    auto record = Generate("city skyline");
    const std::string url = record["file_url"];

    auto cached = Run({"download", url});
    ASSERT_EQ(cached.status, 0) << cached.err;
    // The command prints the path and a newline; the last character is cut off to get a usable
    // path.
    std::filesystem::path cachedPath(cached.out.substr(0, cached.out.size() - 1));
    EXPECT_TRUE(cachedPath.string().starts_with(cache.string())) << cachedPath;
    EXPECT_EQ(DecodeFile(cachedPath).width, 256);

    // The folder has to exist here, because --dest is used in both its meanings: an existing
    // folder, with --name giving the file in it, and further down the path of the file itself.
    std::filesystem::create_directories(out);
    auto named = Run({"download", url, "--dest", out.string(), "--name", "sky.jpg"});
    ASSERT_EQ(named.status, 0) << named.err;
    EXPECT_EQ(named.out, (out / "sky.jpg").string() + "\n");
    EXPECT_EQ(ReadFile(out / "sky.jpg"), ReadFile(cachedPath));

    // No key is needed to download.
    auto file = Run({"download", url, "--dest", (out / "other.jpg").string()}, WithoutKey());
    ASSERT_EQ(file.status, 0) << file.err;
    EXPECT_EQ(DecodeFile(out / "other.jpg").height, 128);

    // The file was written by the run before. The refusal counts as a problem with the command
    // line, status 2, whereas a file the service does not have ends with 1 below.
    auto existing = Run({"download", url, "--dest", (out / "other.jpg").string()});
    EXPECT_EQ(existing.status, 2);
    EXPECT_NE(existing.err.find("exists already"), std::string::npos) << existing.err;

    auto missing = Run({"download", service_->BaseUrl() + "/files/nothing-here.png", "--dest",
                        (out / "nothing.png").string()});
    EXPECT_EQ(missing.status, 1);
    EXPECT_FALSE(std::filesystem::exists(out / "nothing.png")) << "no partial file is left";
}
