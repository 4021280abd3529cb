// What `vellacor` writes: saved files named after what they hold, existing files refused unless
// replaced on purpose, texts from records made safe for a terminal, and --json output that keeps
// every member of a record.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "cli_fixture.hpp"

using namespace vellacor::cli::testing;

namespace {

// With position 0, rfind can match at the very start and nowhere else, which makes it a prefix
// test that does not search the rest of the file.
bool IsJpeg(const std::string& bytes) { return bytes.rfind("\xFF\xD8\xFF", 0) == 0; }
// The hex escape ends before the P, which is no hex digit, so the literal is four bytes long.
bool IsPng(const std::string& bytes) { return bytes.rfind("\x89PNG", 0) == 0; }

}  // namespace

using CliOutputTest = CliTest;

TEST_F(CliOutputTest, SavedFilesAreNamedAfterWhatTheyHoldAndListedInJson) {
    auto result = Run({"--json", "--polling-interval", "0.02", "generate", "harbour at noon", "--style", "101",
                       "--export", "equirectangular-png", "--out", out.string()});
    ASSERT_EQ(result.status, 0) << result.err;
    auto record = result.Json();
    // Asserted, not just expected, since the loop below walks this array.
    ASSERT_TRUE(record["saved_files"].is_array()) << record.dump(2);
    std::set<std::string> kinds;
    for (const auto& file : record["saved_files"]) {
        const std::filesystem::path path = file["path"].get<std::string>();
        SCOPED_TRACE(path.string());
        // Each listed path has to exist on disk before its bytes are read and compared with its
        // extension.
        ASSERT_TRUE(std::filesystem::exists(path));
        const auto bytes = ReadFile(path);
        if (path.extension() == ".jpg") {
            EXPECT_TRUE(IsJpeg(bytes));
        } else {
            EXPECT_EQ(path.extension(), ".png");
            EXPECT_TRUE(IsPng(bytes));
        }
        // The set drops repeated keys, so a key listed twice would not show here; the count of
        // directory entries further down covers the files themselves.
        kinds.insert(file["key"].get<std::string>());
    }
    // The service's JPEG, the PNG export and the depth map: three files, none under another's name.
    EXPECT_EQ(kinds, (std::set<std::string>{"equirectangular-jpg", "equirectangular-png", "depth-map-png"}));
    // Counting the entries on disk finds what the JSON list cannot show: a file that was written
    // but not listed makes the count four, and two results saved under one name make it two.
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(out)) ++count;
    EXPECT_EQ(count, 3u);
}

TEST_F(CliOutputTest, AnExistingFileIsRefusedUnlessForcedThenReplacedWhole) {
    const int id = Generate("forest clearing")["id"].get<int>();
    // Kept as one list so that the second and third runs ask for exactly the same export and
    // therefore aim at the same file.
    const std::vector<std::string> exportOnce{"--polling-interval", "0.02", "export", std::to_string(id), "--type",
                                              "1", "--out", out.string()};
    auto first = Run(exportOnce);
    ASSERT_EQ(first.status, 0) << first.err;
    // The program chooses the file name, so the test learns it from the directory instead of
    // spelling it out.
    std::filesystem::path saved;
    for (const auto& entry : std::filesystem::directory_iterator(out)) saved = entry.path();
    ASSERT_FALSE(saved.empty());
    // Read before the file is overwritten, to compare with the forced export later. The temporary
    // stream on the next line is closed when its statement ends, so the second run finds the nine
    // bytes already on disk.
    const auto original = ReadFile(saved);
    { std::ofstream(saved, std::ios::binary | std::ios::trunc) << "old bytes"; }

    auto again = Run(exportOnce);
    // A refusal to overwrite has the status of a wrong call, 2, and its message must name the
    // option that allows it.
    EXPECT_EQ(again.status, 2) << again.err;
    EXPECT_NE(again.err.find("exists already"), std::string::npos) << again.err;
    EXPECT_NE(again.err.find("--force"), std::string::npos) << again.err;
    EXPECT_EQ(again.out.find("saved"), std::string::npos) << again.out;
    // The refused run may neither truncate the file nor write part of it.
    EXPECT_EQ(ReadFile(saved), "old bytes");

    auto forced = exportOnce;
    forced.push_back("--force");
    auto replaced = Run(forced);
    ASSERT_EQ(replaced.status, 0) << replaced.err;
    // Compared inside EXPECT_TRUE so that a mismatch does not print two binary files into the test
    // log.
    EXPECT_TRUE(ReadFile(saved) == original) << "the replaced file holds the export again";
}

TEST_F(CliOutputTest, ControlCharactersFromRecordsArePrintedAsEscapes) {
    // The prompt holds a clear-screen sequence, a carriage return, a bell, a line break that would
    // fake a line of output, and U+009B, the one-character form of ESC [ in UTF-8. The literal is
    // split before 31m because a hex escape takes every hex digit that follows, and 3 and 1 would
    // join it. The final backslash and e are plain text.
    const std::string prompt = "calm sea\x1b[2J\r\a\nFAKE LINE \xc2\x9b" "31m\\e";
    const int id = Generate(prompt)["id"].get<int>();
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"status", std::to_string(id)}, std::vector<std::string>{"history"}}) {
        auto result = Run(command);
        ASSERT_EQ(result.status, 0) << result.err;
        SCOPED_TRACE(command.front());
        // The line break is not in this list because the output has line breaks of its own; the
        // expected text below shows that the one from the prompt was escaped.
        for (char control : {'\x1b', '\r', '\a'}) EXPECT_EQ(result.out.find(control), std::string::npos);
        EXPECT_EQ(result.out.find("\xc2\x9b"), std::string::npos);
        // In this raw string each backslash is one printed character. The real escape character
        // comes out as \e, while the backslash typed in the prompt is doubled to \\e, so a reader
        // can tell the two apart.
        EXPECT_NE(result.out.find(R"(calm sea\e[2J\r\a\nFAKE LINE \u009b31m\\e)"), std::string::npos) << result.out;
    }
    // JSON output stays exact.
    auto json = Run({"--json", "status", std::to_string(id)});
    ASSERT_EQ(json.status, 0) << json.err;
    // Parsing undoes the JSON escapes, so equality means that every control character came through
    // unchanged.
    EXPECT_EQ(json.Json()["prompt"], prompt);
}

TEST_F(CliOutputTest, AFailedJobIsReportedInAFewLinesWithTheRecordOnlyWithDebug) {
    // Each marker in a prompt makes the service end the job badly, one with an error and one with
    // an abort; both must be reported in the same short way.
    for (const std::string hook : {"[[error]]", "[[abort]]"}) {
        SCOPED_TRACE(hook);
        const std::string prompt = "storm " + hook + " \x1b[31mred";
        auto result = Run({"--polling-interval", "0.02", "generate", prompt, "--style", "101"});
        EXPECT_EQ(result.status, 1) << result.err;
        // Progress may be written to stderr before the failure, so the text is cut at the
        // program's own prefix and the line limit applies from there on.
        const auto report = result.err.find("vellacor generate: ");
        ASSERT_NE(report, std::string::npos) << result.err;
        const std::string failure = result.err.substr(report);
        // Two line breaks at most, which leaves no room for a record printed over many lines.
        EXPECT_LE(std::count(failure.begin(), failure.end(), '\n'), 2) << failure;
        EXPECT_NE(failure.find(hook + " test hook"), std::string::npos) << "the service's reason: " << failure;
        EXPECT_EQ(failure.find("obfuscated_id"), std::string::npos) << "no record dump: " << failure;
        // Searched in all of stderr, not just in the failure, since the prompt with its colour
        // sequence could also be echoed in the lines before it.
        EXPECT_EQ(result.err.find('\x1b'), std::string::npos) << result.err;

        auto debug = Run({"--debug", "--polling-interval", "0.02", "generate", prompt, "--style", "101"});
        EXPECT_EQ(debug.status, 1) << debug.err;
        // The member name serves as the sign that the whole record was printed: absent in the
        // plain run above, present here.
        EXPECT_NE(debug.err.find("obfuscated_id"), std::string::npos) << "--debug keeps the record: " << debug.err;
    }
}

TEST_F(CliOutputTest, JsonKeepsMembersThatHoldDefaults) {
    const int id = Generate("quiet meadow")["id"].get<int>();
    auto status = Run({"--json", "status", std::to_string(id)});
    ASSERT_EQ(status.status, 0) << status.err;
    auto record = status.Json();
    ASSERT_TRUE(record.contains("isMyFavorite")) << record.dump(2);
    // A writer that leaves out members equal to their default would drop this false, and a script
    // could not tell it from a member the service never sent.
    EXPECT_EQ(record["isMyFavorite"], false);

    // A search without matches gives an empty page, so its total of 0 and its false are default
    // values too and must still be written.
    auto history = Run({"--json", "history", "--query", "nothing matches this"});
    ASSERT_EQ(history.status, 0) << history.err;
    auto page = history.Json();
    EXPECT_EQ(page["totalCount"], 0) << page.dump(2);
    EXPECT_EQ(page["has_more"], false) << page.dump(2);
}

TEST_F(CliOutputTest, WithJsonAFailureIsAlsoAJsonRecordOnStdout) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        // Empty when the command fails before any HTTP answer; the JSON record must then have no
        // http_status at all.
        std::optional<int> httpStatus;
        const char* says;
    } cases[] = {
        {{"--json", "status", "99999"}, 1, 404, "Skybox 99999 not found"},
        {{"--json", "generate", "calm sea"}, 2, std::nullopt, "--style ID is required"},
        {{"generate", "calm sea", "--json"}, 2, std::nullopt, "--style ID is required"},
    };
    // The third case puts --json after the arguments, so the flag must count wherever it stands,
    // even when the command line itself is what gets refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.arguments[1]);
        auto result = Run(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        auto json = result.Json();
        ASSERT_TRUE(json.is_object()) << result.out;
        EXPECT_NE(json.value("error", "").find(c.says), std::string::npos) << json.dump(2);
        // The fallback of -1 equals none of the expected values, so a missing member fails the
        // check instead of throwing.
        EXPECT_EQ(json.value("exit_status", -1), c.status) << json.dump(2);
        if (c.httpStatus) {
            EXPECT_EQ(json.value("http_status", -1), *c.httpStatus) << json.dump(2);
        } else {
            EXPECT_FALSE(json.contains("http_status")) << json.dump(2);
        }
        EXPECT_NE(result.err.find(c.says), std::string::npos) << "stderr keeps the message: " << result.err;
    }
    // Without --json stdout stays empty.
    EXPECT_EQ(Run({"status", "99999"}).out, "");
}

TEST_F(CliOutputTest, ServiceAddressesWithOtherSchemesAreRefused) {
    // The last address begins with the letters of http, so a check of those four letters alone, in
    // either case, would let it through.
    for (const std::string address : {"ftp://example.org", "file:///etc/passwd", "HTTPX://host:1"}) {
        auto result = Run({"--service", address, "styles"});
        EXPECT_EQ(result.status, 2) << address << ": " << result.err;
        EXPECT_NE(result.err.find("give an http:// or https:// address"), std::string::npos) << result.err;
    }
}

TEST_F(CliOutputTest, ExportTypesAreListedWithTheVideosMarked) {
    // The list is asked for without a key and must still be printed.
    auto text = Run({"export", "--list"}, WithoutKey());
    ASSERT_EQ(text.status, 0) << text.err;
    // The line break right after the name shows that this type, unlike the video below, carries no
    // mark.
    EXPECT_NE(text.out.find("4   hdri-hdr (HDRI HDR)\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("video-landscape-mp4 (Video Landscape)  [a video: needs a service with a video encoder"),
              std::string::npos)
        << text.out;
    auto json = Run({"--json", "export", "--list"}, WithoutKey());
    ASSERT_EQ(json.status, 0) << json.err;
    auto list = json.Json();
    ASSERT_EQ(list.size(), 10u);
    // The list counts from 0 and the types from 1: entry 6 is type 7, the number the next test
    // passes to --type.
    EXPECT_EQ(list[6]["key"], "video-landscape-mp4");
    EXPECT_EQ(list[6]["video"], true);
    EXPECT_EQ(list[0]["video"], false);
}

TEST_F(CliOutputTest, AVideoExportTheServiceCannotMakeSaysSo) {
    const int id = Generate("river delta")["id"].get<int>();
    auto result = Run({"--polling-interval", "0.25", "export", std::to_string(id), "--type", "7"});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find("vellacor export: the service could not make the video-landscape-mp4 export of skybox " +
                              std::to_string(id) + ": Video exports are not available on this service"),
              std::string::npos)
        << result.err;
    // The user should read the service's reason without the class name of an exception in front of
    // it.
    EXPECT_EQ(result.err.find("VellacorSDK."), std::string::npos) << result.err;
}

TEST_F(CliOutputTest, PromptsOverTheStylesLimitAreRefusedBeforeSending) {
    // 549 characters and one emoji (two UTF-16 code units) make 551 against a limit of 550.
    const std::string prompt = std::string(549, 'a') + "\xF0\x9F\x8C\x85";
    // Taken before the run and compared afterwards: an equal total shows that the refusal came
    // before any request was recorded by the service.
    const auto before = ServiceGet("/api/v1/imagine/myRequests")["totalCount"];
    auto result = Run({"generate", prompt, "--style", "201"});
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find("PROMPT is 551 characters long; style 201 (Realistic) takes at most 550"),
              std::string::npos)
        << result.err;
    auto history = ServiceGet("/api/v1/imagine/myRequests");
    EXPECT_EQ(history["totalCount"], before) << "nothing was sent";
}

TEST_F(CliOutputTest, VersionIsPrinted) {
    auto result = Run({"--version"}, WithoutKey());
    EXPECT_EQ(result.status, 0);
    // Only the start is compared, so the test does not change with the version number.
    EXPECT_EQ(result.out.rfind("vellacor ", 0), 0u) << result.out;
}

TEST_F(CliOutputTest, FilesSavedWithOutStayOutOfTheCacheWhichCanBeShownAndCleared) {
    auto generated = Run({"--polling-interval", "0.25", "generate", "pine ridge", "--style", "101", "--out",
                          out.string()});
    ASSERT_EQ(generated.status, 0) << generated.err;
    auto shown = Run({"--json", "cache", "show"}, WithoutKey());
    ASSERT_EQ(shown.status, 0) << shown.err;
    // The cache must still be empty here, which also makes the counts below start from zero.
    EXPECT_EQ(shown.Json()["files"], 0) << "the saved files were not kept in the cache too";

    // Without --out a generation keeps its pictures in the cache; --no-cache adds nothing.
    const std::string url = Generate("pine ridge at dusk")["file_url"];
    // Remembered as the reference for two later checks: the download with --no-cache must leave it
    // unchanged, and clearing must report exactly this number.
    const auto kept = Run({"--json", "cache", "show"}, WithoutKey()).Json()["files"].get<int>();
    EXPECT_GT(kept, 0);
    // The picture's name is taken from the generated record and put behind the service's base
    // address; --dest gives the copy a place outside the cache.
    auto uncached = Run({"--no-cache", "download", service_->BaseUrl() + "/files/" + std::string(std::filesystem::path(url).filename()),
                         "--dest", (out / "copy.jpg").string()});
    ASSERT_EQ(uncached.status, 0) << uncached.err;
    EXPECT_EQ(Run({"--json", "cache", "show"}, WithoutKey()).Json()["files"], kept);
    // With neither a cache nor a destination the download has no place to go, so it is refused as
    // a wrong call.
    EXPECT_EQ(Run({"--no-cache", "download", url}).status, 2) << "the file would be saved nowhere";
    auto cleared = Run({"cache", "clear"}, WithoutKey());
    ASSERT_EQ(cleared.status, 0) << cleared.err;
    EXPECT_NE(cleared.out.find("removed " + std::to_string(kept) + " files"), std::string::npos) << cleared.out;
    EXPECT_EQ(Run({"--json", "cache", "show"}, WithoutKey()).Json()["files"], 0);
}
