// skybox-service given a --db, --data, option value or --paint folder it cannot use: it says
// which value and why, exits with an error, and leaves every file and folder as it was (no
// folder named after a mistyped address, no tables added to another program's database, no
// journal beside a damaged file, no cut-off picture).

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <SQLiteCpp/Database.h>

#include "tests/support/child_process.hpp"
#include "tests/support/folder_snapshot.hpp"
#include "tests/support/limited_folder.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the built skybox-service as a child process and judges it from outside, by its exit code
// and what it wrote to standard error. Each case gets a temporary folder of its own that serves as
// the service's working directory and HOME, so relative names such as skybox.db land inside it.
// The folder's contents after the run are then compared with what the case put there. Expected
// messages are looked for as parts of the error text, so other output around them does not fail a
// case.
struct Outcome {
    int exitCode;
    std::string stderrText;
};

Outcome RunService(const fs::path& folder, const std::vector<std::string>& arguments) {
    // HOME is the case's own folder, so a file the service drops in its home shows up in the
    // folder comparison too.
    std::vector<std::string> environment = {"PATH=/usr/bin:/bin", "HOME=" + folder.string()};
    // Sanitizer settings are handed on from the test's own environment; one that is not set is
    // left out instead of being passed as an empty value.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) environment.push_back(std::string(name) + "=" + value);
    }
    support::ChildProcess child(SKYBOX_SERVICE_PATH, arguments, environment, folder.string());
    // A service that wrongly starts keeps running: the deadline ends it and the test fails.
    const int code = child.Wait(std::chrono::seconds(60));
    return {code, child.Stderr()};
}

// Binary mode keeps the bytes exactly as given. The stream is a temporary, so the file is closed
// by the end of the statement and complete when the caller goes on.
void WriteBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A database with this service's main table and enough rows to span many pages.
void MakeServiceLikeDatabase(const fs::path& path) {
    // The connection closes when this function returns, so the caller can cut the file afterwards
    // without SQLite still holding it open.
    SQLite::Database db(path.string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec("CREATE TABLE skyboxes(id INTEGER PRIMARY KEY, prompt TEXT NOT NULL)");
    db.exec("CREATE INDEX skyboxes_prompt ON skyboxes(prompt)");
    // The recursion starts at 1 and adds rows while i < 2000, so the last row is number 2000. The
    // index holds each prompt a second time, which adds further pages.
    db.exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
            "INSERT INTO skyboxes(prompt) SELECT printf('a world number %d with a long prompt', i) FROM n");
}

TEST(SkyboxServiceBadInputTest, AnUnusableDatabaseIsRefusedAndNothingChanges) {
    struct Case {
        const char* name;
        // Puts the case's files in the folder; nullptr where the folder stays empty.
        std::function<void(const fs::path&)> prepare;
        std::vector<std::string> arguments;
        // In this table 2 goes with a --db value that is refused, and 1 with a server that does
        // not answer or a failed --show-dev-key.
        int exitCode;
        std::string message;
    } cases[] = {
        {"address with one slash", nullptr, {"--db", "postgresql:/skybox"}, 2,
         "cannot use the database \"postgresql:/skybox\": it is not a SQLite file, :memory: or a PostgreSQL address"},
        {"address without slashes", nullptr, {"--db", "postgres:skybox.db"}, 2, "is not a SQLite file"},
        {"address of another kind", nullptr, {"--db", "mysql://db/skybox"}, 2, "is not a SQLite file"},
        {"unreachable server", nullptr, {"--db", "postgresql://nobody@127.0.0.1:1/skybox?connect_timeout=10"}, 1,
         "cannot connect to PostgreSQL"},
        {"missing folder", nullptr, {"--db", "missing/skybox.db"}, 2,
         "cannot use the database \"missing/skybox.db\": the folder \"missing\" does not exist"},
        {"a folder", [](const fs::path& f) { fs::create_directory(f / "state"); }, {"--db", "state"}, 2,
         "cannot use the database \"state\": it is a folder, not a database file"},
        {"random bytes", [](const fs::path& f) { WriteBytes(f / "skybox.db", std::string(5000, '\x9c') + "junk"); },
         {"--db", "skybox.db"}, 2, "cannot use the database \"skybox.db\": the file is not a SQLite database"},
        {"truncated file",
         [](const fs::path& f) {
             MakeServiceLikeDatabase(f / "skybox.db");
             // A SQLite file is a whole number of pages of at least 512 bytes, so half its size
             // plus 100 ends inside a page. The start of the file survives: it still looks like a
             // database, but its later pages are gone.
             fs::resize_file(f / "skybox.db", fs::file_size(f / "skybox.db") / 2 + 100);
         },
         {"--db", "skybox.db"}, 2, "cannot use the database \"skybox.db\": the file"},
        {"another program's database",
         [](const fs::path& f) {
             // The connection is local to the lambda, so it is closed before the first snapshot is
             // taken and the service is started.
             SQLite::Database db((f / "notes.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             db.exec("CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT); INSERT INTO notes(text) VALUES('keep me')");
         },
         {"--db", "notes.db"}, 2, "cannot use the database \"notes.db\": it holds another program's tables (notes)"},
        {"another program's database, asked for its key",
         [](const fs::path& f) {
             SQLite::Database db((f / "notes.db").string(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
             db.exec("CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT)");
         },
         {"--show-dev-key", "notes.db"}, 1, "another program's tables (notes)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempFolder folder("service-bad-db");
        // Calling an empty std::function throws, hence the check for rows without preparation.
        if (c.prepare) c.prepare(folder.Path());
        // Taken after the preparation, or the case's own files would count as changes made by the
        // service.
        const auto before = support::FolderSnapshot(folder.Path());
        auto arguments = c.arguments;
        // Port 0 lets the system pick a free port, so a service that wrongly starts does not
        // collide with another one.
        arguments.insert(arguments.end(), {"--port", "0", "--stage-seconds", "0"});
        const auto outcome = RunService(folder.Path(), arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.stderrText;
        EXPECT_NE(outcome.stderrText.find(c.message), std::string::npos) << outcome.stderrText;
        EXPECT_EQ(support::FolderSnapshot(folder.Path()), before);
    }
}

TEST(SkyboxServiceBadInputTest, AnUnwritableFolderIsRefusedBeforeAnythingIsMade) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    } cases[] = {
        {"database in a read-only folder", {"--db", "locked/skybox.db"}, 2,
         "cannot use the database \"locked/skybox.db\": cannot write in the folder \"locked\""},
        {"files folder in a read-only folder", {"--db", "skybox.db", "--data", "locked/files"}, 1,
         "Cannot create the folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempFolder folder("service-locked");
        // Made before the snapshot, so the locked folder belongs to the expected state. Being
        // declared after folder, it is destroyed before the folder it lies in.
        support::LimitedFolder locked(folder / "locked", support::LimitedFolder::Kind::ReadOnly);
        // GTEST_SKIP returns from the whole test, so the remaining rows are not run either.
        if (!locked.Usable()) GTEST_SKIP() << "no read-only folder on this machine: " << locked.Why();
        const auto before = support::FolderSnapshot(folder.Path());
        auto arguments = c.arguments;
        arguments.insert(arguments.end(), {"--port", "0"});
        const auto outcome = RunService(folder.Path(), arguments);
        EXPECT_EQ(outcome.exitCode, c.exitCode) << outcome.stderrText;
        EXPECT_NE(outcome.stderrText.find(c.message), std::string::npos) << outcome.stderrText;
        // In the second row skybox.db itself could be written, so this also checks that no
        // database is left behind when the --data folder is refused.
        EXPECT_EQ(support::FolderSnapshot(folder.Path()), before);
    }
}

// The values sit past the limits or are no usable number: 65536 is one above the last port, and -1
// would become 4294967295, a valid seed, if it were wrapped into 32 bits.
TEST(SkyboxServiceBadInputTest, OptionValuesOutOfTheirRangeAreRefusedByName) {
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    } cases[] = {
        {{"--paint", "sea", "--out", "sea", "--style", "1e300"}, "--style needs a whole number from 0 to 2147483647"},
        {{"--paint", "sea", "--out", "sea", "--seed", "-1"}, "--seed needs a whole number from 0 to 4294967295"},
        {{"--paint", "sea", "--out", "sea", "--image-width", "99999"}, "--image-width needs a whole number from 64"},
        {{"--port", "65536"}, "--port needs a whole number from 0 to 65535"},
        {{"--stage-seconds", "nan"}, "--stage-seconds needs a number, not \"nan\""},
        {{"--db"}, "--db needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        support::TempFolder folder("service-options");
        const auto outcome = RunService(folder.Path(), c.arguments);
        EXPECT_EQ(outcome.exitCode, 2) << outcome.stderrText;
        EXPECT_NE(outcome.stderrText.find(c.message), std::string::npos) << outcome.stderrText;
        // Nothing was prepared here, so the folder must still be empty: neither a picture from the
        // --paint rows nor a database from the others.
        EXPECT_TRUE(support::FolderSnapshot(folder.Path()).empty());
    }
}

TEST(SkyboxServiceBadInputTest, PaintingWhereItCannotBeWrittenSaysWhyAndLeavesNoCutOffFile) {
    using Kind = support::LimitedFolder::Kind;
    struct Case {
        const char* name;
        Kind kind;
        std::vector<std::string> arguments;
        std::string message;  // empty: the folder's own refusal, which depends on how it was made
    } cases[] = {
        // Read-only rows first: where only they can be made (no root), they still run.
        {"read-only folder", Kind::ReadOnly, {"--paint", "calm sea", "--out", "limited/sea", "--image-width", "256"},
         ""},
        {"gallery in a read-only folder", Kind::ReadOnly, {"--paint-gallery", "limited/gallery"},
         "Cannot create the folder"},
        {"full disk", Kind::Small, {"--paint", "calm sea", "--out", "limited/sea", "--image-width", "1024"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempFolder folder("service-paint");
        // The limit is 16 KiB, which matters for the full disk row.
        support::LimitedFolder limited(folder / "limited", c.kind, 16 * 1024);
        if (!limited.Usable()) GTEST_SKIP() << "no limited folder on this machine: " << limited.Why();
        if (c.kind == Kind::Small) {
            // Nearly full: the first picture starts to be written and cannot be finished.
            std::ofstream filler(limited.Path() / "filler", std::ios::binary);
            // Takes 8 of the 16 KiB, leaving at most 8 KiB for a picture 1024 wide. The stream
            // closes at the end of this block, so the filler is complete before the snapshot.
            filler << std::string(8 * 1024, 'f');
        }
        const auto before = support::FolderSnapshot(folder.Path());
        const auto outcome = RunService(folder.Path(), c.arguments);
        EXPECT_EQ(outcome.exitCode, 1) << outcome.stderrText;
        // An empty message means the limited folder supplies the expected reason itself, as a
        // read-only and a full folder refuse in different words.
        const std::string message = c.message.empty() ? limited.Refusal() : c.message;
        EXPECT_NE(outcome.stderrText.find(message), std::string::npos) << outcome.stderrText;
        // Equal snapshots mean that a picture begun on the full disk was removed again, and that
        // the filler is still there.
        EXPECT_EQ(support::FolderSnapshot(folder.Path()), before);
    }
}

}  // namespace
