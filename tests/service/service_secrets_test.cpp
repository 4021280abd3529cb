// Who may read what the service keeps on disk: the database (which holds the development key in
// clear) and SQLite's files beside it are its owner's from their first byte, and the painted
// files, reachable by their obfuscated ids alone, sit in a folder only the owner can open.

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/service/service_fixture.hpp"
#include "tests/support/temp_folder.hpp"

namespace service::testing {
namespace {

namespace fs = std::filesystem;

unsigned ModeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? static_cast<unsigned>(info.st_mode & 0777) : 0xFFFFu;
}

TEST(ServiceSecretsTest, TheDatabaseAndTheFilesAreTheOwnersAlone) {
    if (TestsUsePostgres()) GTEST_SKIP() << "the SQLite file store only";
    struct Case {
        const char* name;
        bool developmentKey;
        bool existingOpenFile;  // a database left readable by an earlier version
    } cases[] = {
        {"given keys, new database", false, false},
        {"development key, new database", true, false},
        {"given keys, database left 0644", false, true},
    };
    const auto oldMask = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempFolder folder;
        const auto database = folder.Path() / "skybox.db";
        if (c.existingOpenFile) {
            std::ofstream(database).flush();
            fs::permissions(database, fs::perms(0644));
        }
        auto options = TestOptions();
        options.database = database.string();
        options.dataDir = folder.Path() / "data";
        if (c.developmentKey) options.apiKeys.clear();
        SkyboxService skybox(options);
        skybox.Start();
        // A generation writes through the WAL.
        httplib::Client client("127.0.0.1", skybox.Port());
        auto result = client.Post("/api/v1/skybox", {{"x-api-key", skybox.ApiKeys().front()}}, "prompt=dunes",
                                  "application/x-www-form-urlencoded");
        ASSERT_TRUE(result && result->status == 200);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const fs::path path = database.string() + suffix;
            ASSERT_TRUE(fs::exists(path)) << path;
            EXPECT_EQ(ModeOf(path), 0600u) << path;
        }
        EXPECT_EQ(ModeOf(options.dataDir / "files"), 0700u);
    }
    ::umask(oldMask);
}

}  // namespace
}  // namespace service::testing
