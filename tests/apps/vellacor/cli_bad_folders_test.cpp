// Where the CLI cannot write or read: a read-only --out or cache folder, a full disk, a file
// where a folder should be, a configuration asset or key file it cannot use. Each gives an
// error naming the path and the reason, a failing exit status, and the folders as they were
// (no half-written or temporary file left behind).

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "cli_fixture.hpp"
#include "tests/support/folder_snapshot.hpp"
#include "tests/support/limited_folder.hpp"

using namespace vellacor::cli::testing;

namespace {

namespace fs = std::filesystem;
using support::LimitedFolder;

// Writes into `folder` until the disk is full, so that the next file cannot be written whole.
void FillUp(const fs::path& folder) {
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(1024, 'f');
    while (filler.write(block.data(), block.size())) filler.flush();
}

class CliBadFoldersTest : public CliTest {};

TEST_F(CliBadFoldersTest, AFolderThatTakesNoFilesFailsTheCommandAndKeepsEverything) {
    const std::string url = Generate("quiet harbour")["file_url"];
    const fs::path cacheFolder = cache / "vellacor_download_cache";
    struct Case {
        const char* name;
        LimitedFolder::Kind kind;
        bool inCache;  // the limited folder is the download cache, else --dest's folder
        std::string folder;  // named in the message, with the folder's own refusal
    } cases[] = {
        // Read-only rows first: where only they can be made (no root), they still run.
        {"read-only destination", LimitedFolder::Kind::ReadOnly, false, out.string()},
        {"read-only cache", LimitedFolder::Kind::ReadOnly, true, cacheFolder.string()},
        {"full destination", LimitedFolder::Kind::Small, false, out.string()},
        {"full cache", LimitedFolder::Kind::Small, true, cacheFolder.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(cache);
        fs::remove_all(out);
        LimitedFolder limited(c.inCache ? cacheFolder : out, c.kind, 16 * 1024);
        if (!limited.Usable()) GTEST_SKIP() << "no limited folder on this machine: " << limited.Why();
        if (c.kind == LimitedFolder::Kind::Small) FillUp(limited.Path());
        const auto before = support::FolderSnapshot(root);
        std::vector<std::string> arguments{"download", url};
        if (!c.inCache) arguments.insert(arguments.end(), {"--dest", (out / "sky.jpg").string()});
        auto result = Run(arguments);
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find("Failed to save the download at \"" + c.folder), std::string::npos) << result.err;
        EXPECT_NE(result.err.find(limited.Refusal()), std::string::npos) << result.err;
        EXPECT_EQ(support::FolderSnapshot(root), before);
    }
}

TEST_F(CliBadFoldersTest, GenerateIntoAFullFolderSaysSoAndLeavesNoPartOfAFile) {
    LimitedFolder limited(out, LimitedFolder::Kind::Small, 16 * 1024);
    if (!limited.Usable()) GTEST_SKIP() << "no small folder on this machine: " << limited.Why();
    FillUp(out);
    const auto before = support::FolderSnapshot(root);
    auto result =
        Run({"--polling-interval", "0.25", "generate", "storm at sea", "--style", "101", "--out", out.string()});
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find(limited.Refusal()), std::string::npos) << result.err;
    EXPECT_EQ(support::FolderSnapshot(root), before);
}

TEST_F(CliBadFoldersTest, AFileWhereTheOutputFolderShouldBeIsNamedAndKept) {
    std::ofstream(root / "taken") << "not a folder";
    const auto before = support::FolderSnapshot(root);
    auto result = Run({"--polling-interval", "0.25", "generate", "dunes", "--style", "101", "--out",
                       (root / "taken" / "worlds").string()});
    EXPECT_EQ(result.status, 2) << result.err;  // told before anything is asked of the service
    EXPECT_NE(result.err.find("--out \"" + (root / "taken" / "worlds").string() + "\" cannot be used as a folder"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(support::FolderSnapshot(root), before);
}

TEST_F(CliBadFoldersTest, AConfigurationAssetThatCannotBeUsedIsNamedWithTheReason) {
    struct Case {
        const char* name;
        std::string text;
        std::string reason;
    } cases[] = {
        {"not JSON", "apiKey = cli-test-key", "expected a JSON object"},
        {"a key that is no text", R"({"apiKey": 5})", "\"apiKey\" must be a text"},
    };
    const fs::path assets = root / "assets";
    fs::create_directories(assets);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path asset = assets / "local.vellacor-config.json";
        std::ofstream(asset) << c.text;
        const auto before = support::FolderSnapshot(root);
        auto result = Run({"history"}, WithoutKey({"VELLACOR_ASSETS_DIR=" + assets.string()}));
        EXPECT_EQ(result.status, 1) << result.err;
        EXPECT_NE(result.err.find("Invalid configuration asset \"" + asset.string() + "\": " + c.reason),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(support::FolderSnapshot(root), before);
    }
}

TEST_F(CliBadFoldersTest, AnUnreadableKeyFileIsAnErrorNamingIt) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file: an unreadable key file cannot be made here";
    const fs::path keyFile = home / ".vellacor";
    std::ofstream(keyFile) << "VELLACOR_API_KEY=" << kKey << "\n";
    fs::permissions(keyFile, fs::perms::none);
    auto result = Run({"history"}, WithoutKey());
    fs::permissions(keyFile, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(result.status, 0) << result.err;
    EXPECT_NE(result.err.find(keyFile.string()), std::string::npos) << result.err;
}

}  // namespace
