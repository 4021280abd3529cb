/*
 * Exercises the file functions against real temporary folders: plain and atomic writes, reads,
 * deletion, the check that a path stays inside a root, and the asynchronous variants. The
 * synchronous tests call a function and then look at the folder itself, so stray temporaries count
 * as failures too. The path check runs as a table over one folder tree with symbolic links. The
 * asynchronous tests start a task and must then run the main loop until it completes, because
 * completion is delivered on the main thread.
 */
#include "engine/io/file_system.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "engine/async/cancellation_token.hpp"
#include "engine/io/io_error.hpp"
#include "tests/support/main_loop.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

namespace fs = engine::fs;
using support::TempFolder;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The low byte of i * 131 repeats every 256 bytes, so i >> 8 is added to make neighbouring blocks
// differ: byte 0 is 0 and byte 256 is 1. A block that is lost, doubled or swapped with its
// neighbour then shows in the comparison.
std::vector<std::uint8_t> Pattern(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + (i >> 8));
    return bytes;
}

// Returns the message so that a test can look for several parts in it. If nothing is thrown, the
// test is marked as failed but goes on with an empty text; exceptions of other types pass through
// to the caller.
std::string IoErrorText(const std::function<void()>& action) {
    try {
        action();
    } catch (const engine::IoError& error) {
        return error.what();
    }
    ADD_FAILURE() << "no IoError";
    return {};
}

TEST(FileSystem, JoinAppendsEachPart) {
    EXPECT_EQ(fs::Join("cache", "a.png"), std::filesystem::path("cache/a.png"));
    EXPECT_EQ(fs::Join("cache", "x", "y", "z.png"), std::filesystem::path("cache/x/y/z.png"));
}

TEST(FileSystem, WritesAndReadsBackBytesAndTextCreatingParents) {
    TempFolder temp;
    auto bytes = Pattern(200'000);
    // Neither deep nor er exists yet, so the write has to create both.
    fs::WriteAllBytes(temp / "deep/er/file.bin", bytes);
    EXPECT_EQ(fs::ReadAllBytes(temp / "deep/er/file.bin"), bytes);

    fs::WriteAllText(temp / "t/note.txt", "first");
    fs::WriteAllText(temp / "t/note.txt", "zwei\n");  // replaces, never appends
    EXPECT_EQ(fs::ReadAllText(temp / "t/note.txt"), "zwei\n");

    // An empty buffer still has to produce a file, since the read that follows would fail on a
    // missing one.
    fs::WriteAllBytes(temp / "empty", {});
    EXPECT_TRUE(fs::ReadAllBytes(temp / "empty").empty());
}

TEST(FileSystem, ReadFailuresNameThePathAndTheReason) {
    TempFolder temp;
    std::string missing = IoErrorText([&] { fs::ReadAllBytes(temp / "nope.bin"); });
    EXPECT_THAT(missing, HasSubstr((temp / "nope.bin").string()));
    EXPECT_THAT(missing, HasSubstr("No such file"));
    // On POSIX systems a folder can be opened for reading and the error comes with the first read,
    // so this covers a different failure from the missing file.
    EXPECT_THAT(IoErrorText([&] { fs::ReadAllText(temp.Path()); }), HasSubstr("directory"));
}

TEST(FileSystem, CreateDirectoriesRefusesAPathHeldByAFile) {
    TempFolder temp;
    fs::WriteAllText(temp / "file", "x");
    // A file can stand in the way as the last part of the path or as a parent. Both must be
    // errors, and the write must pass on the failure to create its parents.
    EXPECT_THROW(fs::CreateDirectories(temp / "file"), engine::IoError);
    EXPECT_THROW(fs::CreateDirectories(temp / "file/sub"), engine::IoError);
    EXPECT_THROW(fs::WriteAllText(temp / "file/sub/x.txt", "x"), engine::IoError);
    fs::CreateDirectories(temp / "a/b");
    fs::CreateDirectories(temp / "a/b");  // existing is fine
    EXPECT_TRUE(fs::IsDirectory(temp / "a/b"));
}

TEST(FileSystem, DeleteRemovesFilesAndTreesAndAcceptsAbsentPaths) {
    TempFolder temp;
    fs::WriteAllText(temp / "tree/a/b.txt", "x");
    fs::WriteAllText(temp / "single.txt", "x");
    fs::Delete(temp / "tree");
    fs::Delete(temp / "single.txt");
    // Deleting what is not there is no error, so callers need no Exists check first.
    fs::Delete(temp / "never-was");
    EXPECT_FALSE(fs::Exists(temp / "tree"));
    EXPECT_FALSE(fs::Exists(temp / "single.txt"));
    EXPECT_TRUE(temp.Names().empty());
}

TEST(AtomicWrite, ReplacesTheFileAndLeavesNoTemporary) {
    TempFolder temp;
    fs::WriteAllText(temp / "cache/item.jpg", "old contents");
    auto bytes = Pattern(70'000);
    fs::WriteAllBytesAtomic(temp / "cache/item.jpg", bytes);
    EXPECT_EQ(fs::ReadAllBytes(temp / "cache/item.jpg"), bytes);
    // Listing the folder, rather than testing for the file alone, is what reveals a temporary left
    // beside it.
    EXPECT_THAT(temp.Names(temp / "cache"), ElementsAre("item.jpg"));
    fs::WriteAllBytesAtomic(temp / "new/folder/first.bin", bytes);  // parents created
    EXPECT_THAT(temp.Names(temp / "new/folder"), ElementsAre("first.bin"));
}

TEST(AtomicWrite, FailureOnAFolderTargetLeavesNoTemporary) {
    TempFolder temp;
    fs::CreateDirectories(temp / "target");
    fs::WriteAllText(temp / "target/inside.txt", "keep");
    // A file cannot be renamed over a folder, so the write fails late, when its data may already
    // be in a temporary. That temporary must go and the folder must keep its contents.
    EXPECT_THROW(fs::WriteAllBytesAtomic(temp / "target", Pattern(1000)), engine::IoError);
    EXPECT_THAT(temp.Names(), ElementsAre("target"));
    EXPECT_EQ(fs::ReadAllText(temp / "target/inside.txt"), "keep");
}

TEST(AtomicWrite, GivesTheFileTheSamePermissionsAsAPlainWrite) {
    TempFolder temp;
    fs::WriteAllText(temp / "plain", "x");
    fs::WriteAllTextAtomic(temp / "atomic", "x");
    // The two files are compared with each other instead of with a fixed mode, so the result does
    // not depend on the umask. A temporary created with mkstemp has mode 0600, which the rename
    // would carry over to the target.
    EXPECT_EQ(std::filesystem::status(temp / "atomic").permissions(),
              std::filesystem::status(temp / "plain").permissions());
}

struct InsideCase {
    // Becomes part of the test's name, so it may hold only letters, digits and underscores and
    // must differ between cases.
    const char* name;
    std::string candidate;  // relative to the root unless absolute; "@" stands for the root's path
    bool inside;
};

class IsInsideTable : public ::testing::TestWithParam<InsideCase> {
protected:
    // Builds the tree the table refers to: one link that leaves the root, one that stays in it,
    // and a sibling folder whose name begins with the root's name.
    void SetUp() override {
        fs::WriteAllText(temp / "root/a/file.txt", "in");
        fs::WriteAllText(temp / "outside/secret.txt", "out");
        std::filesystem::create_directory_symlink(temp / "outside", temp / "root/escape");
        std::filesystem::create_directory_symlink(temp / "root/a", temp / "root/alias");
        std::filesystem::create_directories(temp / "root-evil");
    }
    TempFolder temp;
};

TEST_P(IsInsideTable, RefusesEveryEscape) {
    const InsideCase& c = GetParam();
    std::string candidate = c.candidate;
    // Absolute candidates can be built only now, as the temporary folder has no fixed path.
    // "@-evil/x" becomes the root's path followed by "-evil/x", which a plain comparison of string
    // prefixes would accept.
    if (auto at = candidate.find('@'); at != std::string::npos) {
        candidate.replace(at, 1, (temp / "root").string());
    }
    EXPECT_EQ(fs::IsInside(temp / "root", candidate), c.inside) << candidate;
    // The root spelt with a trailing separator or a detour changes nothing.
    EXPECT_EQ(fs::IsInside((temp / "root").string() + "/", candidate), c.inside) << candidate;
    EXPECT_EQ(fs::IsInside(temp / "root/a/..", candidate), c.inside) << candidate;
}

// Paths that do not exist yet are allowed, while the root itself and the empty path are not.
// "x/y/../../../b" goes two levels down and three up, so it ends outside even though x is missing.
// The strings with a NUL are given a length, because the constructor without one would stop at
// that byte.
INSTANTIATE_TEST_SUITE_P(
    Paths, IsInsideTable,
    ::testing::Values(
        InsideCase{"PlainName", "file.txt", true}, InsideCase{"NotYetExisting", "new/deep/x", true},
        InsideCase{"ExistingFile", "a/file.txt", true},
        InsideCase{"ClimbsAndReturns", "a/../b", true},
        InsideCase{"AbsoluteInside", "@/a/file.txt", true},
        InsideCase{"LinkThatStaysInside", "alias/file.txt", true},
        InsideCase{"ParentOfRoot", "../x", false}, InsideCase{"JustParent", "..", false},
        InsideCase{"AbsoluteElsewhere", "/etc/passwd", false},
        InsideCase{"ClimbsPastRoot", "a/../../b", false},
        InsideCase{"ClimbsThroughMissingFolders", "x/y/../../../b", false},
        InsideCase{"SiblingWithRootAsPrefix", "../root-evil/x", false},
        InsideCase{"AbsoluteSiblingWithRootAsPrefix", "@-evil/x", false},
        InsideCase{"LinkOutOfRoot", "escape/secret.txt", false},
        InsideCase{"LinkOutOfRootItself", "escape", false},
        InsideCase{"RootItself", ".", false}, InsideCase{"RootItselfAbsolute", "@", false},
        InsideCase{"Empty", "", false},
        InsideCase{"NulTruncatesToParent", std::string("..\0/a", 4), false},
        InsideCase{"NulAnywhere", std::string("a\0b", 3), false}),
    [](const auto& info) { return std::string(info.param.name); });

class AsyncFiles : public support::MainLoopTest {
protected:
    template <class T>
    void Wait(const engine::Task<T>& task) {
        // Blocks the test but keeps the main loop running, which the task needs in order to
        // complete. A failed assertion here leaves just this helper, so callers check the task's
        // state themselves.
        ASSERT_TRUE(engine::MainThread::RunUntil([&] { return task.IsCompleted(); }));
    }
    TempFolder temp;
};

TEST_F(AsyncFiles, ReadsAndWritesOffTheMainThreadAndCompletesOnIt) {
    auto bytes = Pattern(300'000);
    auto mainThread = std::this_thread::get_id();
    auto write = fs::WriteAllBytesAsync(temp / "async/out.bin", bytes);
    bool completedOnMain = false;
    // The flag starts as false, so a callback that does not run fails the test just like one that
    // runs on another thread.
    write.OnCompleted([&] { completedOnMain = std::this_thread::get_id() == mainThread; });
    Wait(write);
    ASSERT_TRUE(write.IsCompletedSuccessfully()) << engine::ErrorMessage(write.Error());
    EXPECT_TRUE(completedOnMain);

    auto read = fs::ReadAllBytesAsync(temp / "async/out.bin");
    Wait(read);
    EXPECT_EQ(read.Result(), bytes);

    // The last argument chooses between the atomic and the plain write; here an empty token goes
    // with the plain one.
    auto plain = fs::WriteAllBytesAsync(temp / "async/plain.bin", bytes, {}, false);
    Wait(plain);
    EXPECT_EQ(fs::ReadAllBytes(temp / "async/plain.bin"), bytes);
}

TEST_F(AsyncFiles, FailuresArriveAsTheTaskError) {
    auto read = fs::ReadAllBytesAsync(temp / "missing.bin");
    // The missing file does not make the call itself throw. The error is stored in the task and
    // thrown again by Result.
    Wait(read);
    ASSERT_TRUE(read.IsFaulted());
    EXPECT_THROW(read.Result(), engine::IoError);
}

TEST_F(AsyncFiles, ACancelledTokenFailsTheTaskAndWritesNothing) {
    // The file to read exists, so a read that ignored the token would succeed rather than fail for
    // another reason.
    fs::WriteAllText(temp / "present.bin", "data");
    engine::CancellationTokenSource source;
    source.Cancel();
    auto read = fs::ReadAllBytesAsync(temp / "present.bin", source.Token());
    auto atomic = fs::WriteAllBytesAsync(temp / "atomic.bin", Pattern(10), source.Token(), true);
    auto plain = fs::WriteAllBytesAsync(temp / "plain.bin", Pattern(10), source.Token(), false);
    Wait(read);
    Wait(atomic);
    Wait(plain);
    EXPECT_TRUE(read.IsCanceled());
    EXPECT_TRUE(atomic.IsCanceled());
    EXPECT_TRUE(plain.IsCanceled());
    EXPECT_THROW(atomic.Result(), engine::OperationCanceledError);
    EXPECT_THAT(temp.Names(), ElementsAre("present.bin"));
}

// A cancellation that races the write either stops it (no file, no temporary) or comes too late
// (the whole file and success); never a cancelled task with a file, or a stray temporary.
TEST_F(AsyncFiles, AnAtomicWriteCancelledWhileRunningLeavesTheFileOnlyIfItSucceeded) {
    auto bytes = Pattern(1 << 20);
    for (int round = 0; round < 6; ++round) {
        std::string name = "race" + std::to_string(round) + ".bin";
        engine::CancellationTokenSource source;
        auto write = fs::WriteAllBytesAsync(temp / name, bytes, source.Token());
        // Varies the moment of the cancel: odd rounds cancel at once, and rounds 2 and 4 wait 400
        // and 800 microseconds. Either outcome is valid in any round, so the test does not depend
        // on the speed of the disk.
        if (round % 2 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200 * round));
        source.Cancel();
        Wait(write);
        if (write.IsCanceled()) {
            EXPECT_FALSE(fs::Exists(temp / name)) << name;
        } else {
            ASSERT_TRUE(write.IsCompletedSuccessfully()) << engine::ErrorMessage(write.Error());
            EXPECT_EQ(fs::ReadAllBytes(temp / name), bytes) << name;
        }
    }
    for (const auto& name : temp.Names()) EXPECT_THAT(name, ::testing::Not(HasSubstr(".tmp")));
}

TEST_F(AsyncFiles, AReadCancelledWhileRunningDropsItsBytes) {
    fs::WriteAllBytes(temp / "big.bin", Pattern(1 << 20));
    engine::CancellationTokenSource source;
    auto read = fs::ReadAllBytesAsync(temp / "big.bin", source.Token());
    // The main loop has not run since the read began, so the task must end as cancelled even if
    // the worker already has the bytes. An atomic write differs: it may report success when its
    // file is in place.
    source.Cancel();
    Wait(read);
    EXPECT_TRUE(read.IsCanceled());
}

}  // namespace
