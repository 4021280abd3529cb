/*
 * Checks how a download gets its file name and how the cache on disk stores, shares and protects
 * what was fetched. The tests call Rest against a local scripted server that counts requests per
 * file, so a hit count tells a network fetch from a cache read. Contents are put on the server
 * first, the download is awaited, and then the returned path or texture, the cache folder and the
 * count are compared. Every fixture test has its own temporary folder and server, so neither
 * entries nor counts carry over.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/client/string_extensions.hpp"
#include "tests/sdk/client/client_fixture.hpp"
#include "tests/sdk/client/client_server.hpp"

namespace vellacor {
namespace {

namespace fs = std::filesystem;

// fileName is a std::string and not a char pointer because one case holds a NUL byte, where a C
// string would end early. name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct FileNameCase {
    const char* name;
    const char* url;
    std::string fileName;
    bool hasExtension;
};

class FileNameFromUrlTest : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(FileNameFromUrlTest, LastSegmentOfTheUnescapedAddress) {
    const FileNameCase& c = GetParam();
    // The starting value shows that the name is written even when the call returns false; a result
    // left untouched would still read "stale".
    std::string fileName = "stale";
    EXPECT_EQ(Rest::TryGetFileNameFromUrl(c.url, fileName), c.hasExtension);
    EXPECT_EQ(fileName, c.fileName);
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, FileNameFromUrlTest,
    ::testing::Values(
        FileNameCase{"with_query", "https://api.vellacor.dev/files/pano.jpg?token=x&a=/b.png", "pano.jpg", true},
        FileNameCase{"no_extension", "https://api.vellacor.dev/download/1234", "1234", false},
        FileNameCase{"escaped", "https://h.vellacor.test/a%2Fb/my%20pano.png", "my pano.png", true},
        FileNameCase{"plus_is_a_plus", "https://h.vellacor.test/my+pano%2B1.jpg?a=b+c", "my+pano+1.jpg", true},
        FileNameCase{"no_slash", "pano.jpg", "pano.jpg", true},
        FileNameCase{"trailing_slash", "https://h.vellacor.test/dir/", "", false},
        FileNameCase{"empty", "", "", false},
        FileNameCase{"dot", "https://h.vellacor.test/.", ".", false},
        FileNameCase{"dot_dot", "https://h.vellacor.test/..", "..", false},
        FileNameCase{"escaped_dot_dot", "https://h.vellacor.test/%2E%2E?x=1", "..", false},
        FileNameCase{"trailing_dot", "https://h.vellacor.test/file.", "file.", false},
        FileNameCase{"hidden_file", "https://h.vellacor.test/.hidden", ".hidden", true},
        FileNameCase{"dot_in_folder_only", "https://h.vellacor.test/a.b/c", "c", false},
        FileNameCase{"nul_byte", "https://h.vellacor.test/a%00.jpg", std::string("a\0.jpg", 6), false}),
    [](const auto& info) { return std::string(info.param.name); });

// The first three groups have their bytes reversed and the rest stay in order. For the empty text
// d41d8cd9 becomes d98c1dd4, 8f00 becomes 008f and b204 becomes 04b2, while e980 and 0998ecf8427e
// are unchanged.
TEST(GenerateGuidTest, LittleEndianGuidOfTheMd5) {
    EXPECT_EQ(StringExtensions::GenerateGuid("abc"), "98500190-d23c-b04f-d696-3f7d28e17f72");
    // MD5("") = d41d8cd98f00b204e9800998ecf8427e
    EXPECT_EQ(StringExtensions::GenerateGuid(""), "d98c1dd4-008f-04b2-e980-0998ecf8427e");
}

// A JPEG whose top half is red and bottom half blue.
std::string TwoBandJpeg(int width = 16, int height = 8) {
    // The buffer starts zeroed, so green is never written. With the default height of 8, rows 0 to
    // 3 are red and rows 4 to 7 blue, row 0 being the top of the picture. JPEG is lossy, which is
    // why the tests compare colours with a threshold.
    std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = &rgb[(std::size_t(y) * width + x) * 3];
            p[0] = y < height / 2 ? 255 : 0;
            p[2] = y < height / 2 ? 0 : 255;
        }
    }
    const auto jpeg = engine::EncodeJpeg(rgb.data(), width, height, 3, 95);
    return std::string(jpeg.begin(), jpeg.end());
}

class DownloadCacheTest : public testing::ClientTest {
protected:
    fs::path CacheFolder() const { return temp.Path() / "cache" / "vellacor_download_cache"; }
    // Lists whatever lies in the cache folder, unfinished files included. The error code keeps a
    // folder that does not exist yet from throwing and gives an empty list; sorting is needed
    // because directory order is unspecified.
    std::vector<std::string> CacheEntries() const {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : fs::directory_iterator(CacheFolder(), error)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string ReadText(const fs::path& path) { return engine::fs::ReadAllText(path); }

    testing::ClientServer server;
};

TEST_F(DownloadCacheTest, CacheLookupNamesAndAddresses) {
    std::string path;
    EXPECT_FALSE(Rest::TryGetDownloadCacheItem("pano.jpg", path));
    EXPECT_TRUE(fs::is_directory(CacheFolder()));
    EXPECT_EQ(path, (CacheFolder() / "pano.jpg").string());
    engine::fs::WriteAllText(path, "x");
    EXPECT_TRUE(Rest::TryGetDownloadCacheItem("pano.jpg", path));
    EXPECT_EQ(path, "file://" + (CacheFolder() / "pano.jpg").string());

    // Names that give no usable file name are stored under the GUID of the complete text passed
    // in, so two different addresses ending in a slash do not share an entry.
    for (const char* name : {"1234", "", ".", "..", "https://h.vellacor.test/dir/"}) {
        EXPECT_FALSE(Rest::TryGetDownloadCacheItem(name, path)) << name;
        EXPECT_EQ(path, (CacheFolder() / StringExtensions::GenerateGuid(name)).string()) << name;
    }

    const std::string local = "file://" + (CacheFolder() / "pano.jpg").string();
    EXPECT_TRUE(Rest::TryGetDownloadCacheItem(local, path));
    EXPECT_EQ(path, local);
    EXPECT_FALSE(Rest::TryGetDownloadCacheItem("file://" + (temp.Path() / "missing.jpg").string(), path));
}

TEST_F(DownloadCacheTest, TextureIsFetchedOnceThenReadFromTheCache) {
    const std::string jpeg = TwoBandJpeg();
    server.PutFile("pano.jpg", jpeg);
    engine::LogCapture log;

    auto first = Await(Rest::DownloadTextureAsync(server.Url("/files/pano.jpg?token=a")));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Name(), "pano");
    EXPECT_EQ(first->Width(), 16);
    EXPECT_EQ(first->Height(), 8);
    EXPECT_EQ(first->Format(), engine::TextureFormat::RGB24);
    // Row 0 is the bottom row: blue there, red at the top.
    EXPECT_GT(first->GetPixel(0, 0).b, 0.8f);
    // The texture is 8 rows high, so row 7 is the top one.
    EXPECT_GT(first->GetPixel(0, 7).r, 0.8f);
    EXPECT_EQ(CacheEntries(), std::vector<std::string>{"pano.jpg"});
    EXPECT_EQ(ReadText(CacheFolder() / "pano.jpg"), jpeg);
    EXPECT_EQ(log.Entries().size(), 0u);  // no debug: nothing logged for a success

    auto second = Await(Rest::DownloadTextureAsync(server.Url("/files/pano.jpg?token=b"), "", true));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->Name(), "pano");
    EXPECT_EQ(server.Hits("pano.jpg"), 1);
    const auto lines = log.Texts(engine::LogLevel::Info);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("DownloadTextureAsync -> <b>[GET:0]</b> <color=\"#00FFFF\">file://", 0), 0u) << lines[0];
}

TEST_F(DownloadCacheTest, NamesWithoutExtensionAndCallerNames) {
    server.PutFile("1234", TwoBandJpeg());
    auto byGuid = Await(Rest::DownloadTextureAsync(server.Url("/files/1234")));
    EXPECT_EQ(byGuid->Name(), StringExtensions::GenerateGuid("1234"));

    auto named = Await(Rest::DownloadTextureAsync(server.Url("/files/1234"), "thumb one.jpg"));
    EXPECT_EQ(named->Name(), "thumb one");
    // A GUID starts with a hex digit, which sorts before the t of "thumb one.jpg", so this order
    // is fixed.
    EXPECT_EQ(CacheEntries(), (std::vector<std::string>{StringExtensions::GenerateGuid("1234"), "thumb one.jpg"}));
    // The entry whose name needs escaping in a file address is read back from the cache.
    auto again = Await(Rest::DownloadTextureAsync(server.Url("/files/other"), "thumb one.jpg"));
    EXPECT_EQ(again->Width(), 16);
    // The address was fetched once: its second name is the same file.
    EXPECT_EQ(server.Hits("1234"), 1);
    // The server counts a request even for a file it does not have, so zero means that it was not
    // asked at all.
    EXPECT_EQ(server.Hits("other"), 0);
}

// Records name their entries after themselves, so one address comes under several names: it is
// fetched once, and every other name is a hard link to the file held, whichever call asks.
TEST_F(DownloadCacheTest, AnAddressUnderMoreNamesIsFetchedOnceAndLinked) {
    const std::string jpeg = TwoBandJpeg();
    server.PutFile("pano.jpg", jpeg);
    const std::string url = server.Url("/files/pano.jpg");
    ASSERT_TRUE(Await(Rest::DownloadTextureAsync(url, "id-equirectangular-png.jpg")));

    const std::string asFile = Await(Rest::DownloadFileAsync(url));  // its own name, pano.jpg
    EXPECT_EQ(asFile, "file://" + fs::absolute(CacheFolder() / "pano.jpg").string());
    auto asTexture = Await(Rest::DownloadTextureAsync(url, "id-export.jpg"));
    ASSERT_TRUE(asTexture);
    EXPECT_EQ(asTexture->Name(), "id-export");
    EXPECT_GT(asTexture->GetPixel(0, 7).r, 0.8f);
    const fs::path destination = temp.Path() / "out.jpg";
    EXPECT_EQ(Await(Rest::DownloadFileAsync(url, "", destination.string())), destination.string());

    EXPECT_EQ(server.Hits("pano.jpg"), 1);
    EXPECT_EQ(CacheEntries(), (std::vector<std::string>{"id-equirectangular-png.jpg", "id-export.jpg", "pano.jpg"}));
    // The comparison with file != destination expects true for the two names inside the cache,
    // which are links to the first entry, and false for out.jpg. The bytes must agree in all
    // three.
    for (const fs::path& file : {CacheFolder() / "pano.jpg", CacheFolder() / "id-export.jpg", destination}) {
        SCOPED_TRACE(file.string());
        // A file the caller chose is the user's own: a copy, never the cache's file, or an edit
        // of it in place would change what the cache serves.
        EXPECT_EQ(fs::equivalent(file, CacheFolder() / "id-equirectangular-png.jpg"), file != destination);
        EXPECT_EQ(ReadText(file), jpeg);
    }

    // Another address with the same bytes is another download; a held file that has gone is
    // fetched again.
    server.PutFile("copy.jpg", jpeg);
    ASSERT_TRUE(Await(Rest::DownloadTextureAsync(server.Url("/files/copy.jpg"))));
    EXPECT_EQ(server.Hits("copy.jpg"), 1);
    // CacheEntries returns a finished list, so removing files does not disturb the loop. With the
    // entries gone the known address has to be fetched again, although out.jpg still exists
    // outside the cache.
    for (const auto& name : CacheEntries()) fs::remove(CacheFolder() / name);
    ASSERT_TRUE(Await(Rest::DownloadTextureAsync(url, "later.jpg")));
    EXPECT_EQ(server.Hits("pano.jpg"), 2);
}

TEST_F(DownloadCacheTest, AFileTheCallerChoseIsNeverLinkedIntoTheCache) {
    const std::string jpeg = TwoBandJpeg();
    server.PutFile("pano.jpg", jpeg);
    const std::string url = server.Url("/files/pano.jpg");
    const fs::path destination = temp.Path() / "mine.jpg";
    // Here the first file held for the address is the caller's own. The later requests must still
    // take their bytes from it without another fetch, but as copies.
    ASSERT_EQ(Await(Rest::DownloadFileAsync(url, "", destination.string())), destination.string());
    const fs::path other = temp.Path() / "also mine.jpg";
    ASSERT_EQ(Await(Rest::DownloadFileAsync(url, "", other.string())), other.string());
    ASSERT_TRUE(Await(Rest::DownloadTextureAsync(url, "id-export.jpg")));

    EXPECT_EQ(server.Hits("pano.jpg"), 1);
    for (const fs::path& file : {other, CacheFolder() / "id-export.jpg"}) {
        SCOPED_TRACE(file.string());
        EXPECT_FALSE(fs::equivalent(file, destination));
        EXPECT_EQ(ReadText(file), jpeg);
    }
    // The user edits their file in place: the cache still holds what was downloaded.
    { std::ofstream(destination, std::ios::binary | std::ios::trunc) << "edited"; }
    // Truncating and rewriting keeps the same file on disk, so an entry that was a hard link to
    // mine.jpg would now read "edited".
    EXPECT_TRUE(ReadText(CacheFolder() / "id-export.jpg") == jpeg);
}

TEST_F(DownloadCacheTest, DownloadsOfOneAddressAtOnceFetchItOnce) {
    server.PutFile("pano.jpg", TwoBandJpeg());
    const std::string url = server.Url("/files/pano.jpg");
    // All three are started before any is awaited, so the later two arrive while the first is
    // still under way. They cover both another name and the same name for one address.
    auto texture = Rest::DownloadTextureAsync(url, "a.jpg");
    auto file = Rest::DownloadFileAsync(url, "b.jpg");
    auto same = Rest::DownloadTextureAsync(url, "a.jpg");
    ASSERT_TRUE(Await(texture));
    EXPECT_EQ(Await(file), "file://" + fs::absolute(CacheFolder() / "b.jpg").string());
    ASSERT_TRUE(Await(same));
    EXPECT_EQ(server.Hits("pano.jpg"), 1);
    EXPECT_TRUE(fs::equivalent(CacheFolder() / "a.jpg", CacheFolder() / "b.jpg"));

    // A fetch that fails wakes who waits for it, and they try for themselves.
    auto missing = Rest::DownloadTextureAsync(server.Url("/files/missing.jpg"), "c.jpg");
    auto alsoMissing = Rest::DownloadFileAsync(server.Url("/files/missing.jpg"), "d.jpg");
    EXPECT_THROW(Await(missing), RestException);
    EXPECT_THROW(Await(alsoMissing), RestException);
    // The failure is not shared: the waiting call makes its own request, which gives two hits for
    // two calls.
    EXPECT_EQ(server.Hits("missing.jpg"), 2);
}

TEST_F(DownloadCacheTest, FileAddressesAreLoadedAndNeverCached) {
    const fs::path local = temp.Path() / "local pano.jpg";
    engine::fs::WriteAllText(local, TwoBandJpeg(8, 4));
    auto texture = Await(Rest::DownloadTextureAsync("file://" + local.string()));
    EXPECT_EQ(texture->Width(), 8);
    EXPECT_EQ(texture->Name(), "local pano");
    EXPECT_TRUE(CacheEntries().empty());
}

TEST_F(DownloadCacheTest, FailedTextureDownloadsCacheNothing) {
    try {
        Await(Rest::DownloadTextureAsync(server.Url("/files/absent.jpg")));
        // Reached only when nothing was thrown; without it a download that wrongly succeeds would
        // pass the test.
        FAIL() << "expected RestException";
    } catch (const RestException& error) {
        EXPECT_EQ(error.RestResponse().Code(), 404);
        EXPECT_EQ(error.RestResponse().Body(), std::nullopt);  // a texture handler keeps no text
    }

    // The server answers 200 for these bytes, so the error has to come from decoding and not from
    // the status.
    server.PutFile("broken.jpg", "this is not a picture");
    const std::string url = server.Url("/files/broken.jpg");
    try {
        Await(Rest::DownloadTextureAsync(url));
        FAIL() << "expected RestException";
    } catch (const RestException& error) {
        EXPECT_EQ(std::string(error.what()), "Failed to load texture from \"" + url + "\"!");
    }
    // Undecodable bytes are not kept: the next attempt goes to the network again.
    EXPECT_TRUE(CacheEntries().empty());
}

TEST_F(DownloadCacheTest, FileDownloadsWithAndWithoutDestination) {
    server.PutFile("export.hdr", "HDR bytes");
    // The folder "out" does not exist yet, so the download has to create it.
    const std::string target = (temp.Path() / "out" / "sky.hdr").string();
    EXPECT_EQ(Await(Rest::DownloadFileAsync(server.Url("/files/export.hdr"), "", target)), target);
    EXPECT_EQ(ReadText(target), "HDR bytes");
    // An existing destination is returned without a request.
    EXPECT_EQ(Await(Rest::DownloadFileAsync(server.Url("/files/export.hdr"), "", target)), target);
    EXPECT_EQ(server.Hits("export.hdr"), 1);

    const std::string plain = Await(Rest::DownloadFileAsync(server.Url("/files/export.hdr?v=1")));
    EXPECT_EQ(plain, (CacheFolder() / "export.hdr").string());
    EXPECT_EQ(ReadText(plain), "HDR bytes");
    const std::string cached = Await(Rest::DownloadFileAsync(server.Url("/files/export.hdr?v=2")));
    EXPECT_EQ(cached, "file://" + plain);
    EXPECT_EQ(server.Hits("export.hdr"), 2);
    EXPECT_EQ(CacheEntries(), std::vector<std::string>{"export.hdr"});
}

// Only a file counts as present: a folder in the way is not a download, and writing the file
// there fails with an error instead of handing the folder back.
TEST_F(DownloadCacheTest, AFolderIsNotAFile) {
    server.PutFile("export.hdr", "HDR bytes");
    const fs::path folder = temp.Path() / "a folder";
    fs::create_directories(folder);
    EXPECT_THROW(Await(Rest::DownloadFileAsync(server.Url("/files/export.hdr"), "", folder.string())),
                 VellacorException);
    EXPECT_TRUE(fs::is_empty(folder));
    // Looks beside the folder for a temporary file that the failed download might have left
    // behind.
    for (const auto& entry : fs::directory_iterator(temp.Path())) {
        EXPECT_FALSE(entry.path().string().ends_with(".partial")) << entry.path();
    }

    std::string path;
    fs::create_directories(CacheFolder() / "pano.jpg");
    EXPECT_FALSE(Rest::TryGetDownloadCacheItem("pano.jpg", path));
    EXPECT_FALSE(Rest::TryGetDownloadCacheItem("file://" + (CacheFolder() / "pano.jpg").string(), path));
    EXPECT_THROW(Await(Rest::DownloadFileAsync(server.Url("/files/export.hdr"), "pano.jpg")), VellacorException);
}

TEST_F(DownloadCacheTest, FailedFileDownloadsLeaveNoFile) {
    const std::string target = (temp.Path() / "missing.zip").string();
    EXPECT_THROW(Await(Rest::DownloadFileAsync(server.Url("/files/missing.zip"), "", target)), RestException);
    EXPECT_FALSE(fs::exists(target));
    EXPECT_THROW(Await(Rest::DownloadFileAsync(server.Url("/files/missing.zip"))), RestException);
    EXPECT_TRUE(CacheEntries().empty());
}

TEST_F(DownloadCacheTest, AnAbortedDownloadLeavesNoPartialEntry) {
    // 4 << 20 is 4,194,304 bytes, of which the /partial route sends 2,097,152 and then waits, so
    // the download is still unfinished when it is cancelled.
    server.PutFile("big.bin", std::string(4 << 20, 'z'));
    engine::CancellationTokenSource source;
    const auto task = Rest::DownloadFileAsync(server.Url("/partial/big.bin"), "", "", false, source.Token());
    // Wait until the first half has reached the disk under its temporary name.
    ASSERT_TRUE(engine::MainThread::RunUntil([&] {
        for (const auto& name : CacheEntries()) {
            std::error_code error;
            if (fs::file_size(CacheFolder() / name, error) > 0) return true;
        }
        return false;
    }));
    // Unfinished data must not carry the final name, or a lookup made meanwhile would take half a
    // file for a hit.
    EXPECT_NE(CacheEntries().at(0), "big.bin");
    source.Cancel();
    EXPECT_THROW(Await(task), RestException);
    EXPECT_TRUE(CacheEntries().empty());
}

TEST_F(DownloadCacheTest, CacheWritesNeverFailAndNeverOverwrite) {
    std::string path;
    // The call is made for the path it fills in; the entry does not exist yet.
    Rest::TryGetDownloadCacheItem("a.bin", path);
    Await(Rest::WriteCacheItemAsync({'n', 'e', 'w'}, path));
    EXPECT_EQ(ReadText(path), "new");
    Await(Rest::WriteCacheItemAsync({'o', 't', 'h', 'e', 'r'}, path));
    EXPECT_EQ(ReadText(path), "new");
    EXPECT_EQ(CacheEntries(), std::vector<std::string>{"a.bin"});

    engine::LogCapture log;
    // path is a regular file, so nothing can be created beneath it and the write is bound to fail.
    // The caller sees no exception, only an error in the log.
    const fs::path underAFile = fs::path(path) / "inside.bin";
    EXPECT_NO_THROW(Await(Rest::WriteCacheItemAsync({'x'}, underAFile.string())));
    engine::CancellationTokenSource source;
    // Cancelled before the write begins, so this write too must log an error and leave no file.
    // Together with the one above that makes the two errors counted below.
    source.Cancel();
    Rest::TryGetDownloadCacheItem("b.bin", path);
    EXPECT_NO_THROW(Await(Rest::WriteCacheItemAsync({'x'}, path, source.Token())));
    EXPECT_FALSE(fs::exists(path));
    const auto errors = log.Texts(engine::LogLevel::Error);
    ASSERT_EQ(errors.size(), 2u);
    for (const auto& line : errors) EXPECT_EQ(line.rfind("Failed to write asset to disk! ", 0), 0u) << line;
    EXPECT_EQ(CacheEntries(), std::vector<std::string>{"a.bin"});
}

TEST_F(DownloadCacheTest, ADamagedCacheEntryIsFetchedAgain) {
    const std::string jpeg = TwoBandJpeg();
    server.PutFile("pano.jpg", jpeg);
    server.PutFile("notes.txt", "hello");
    std::string path;
    Rest::TryGetDownloadCacheItem("pano.jpg", path);
    // A third of the picture is not empty, so its size does not give the damage away; the texture
    // has to fail to load before the entry is fetched anew and replaced.
    engine::fs::WriteAllText(path, jpeg.substr(0, jpeg.size() / 3));  // cut short
    Rest::TryGetDownloadCacheItem("notes.txt", path);
    engine::fs::WriteAllText(path, "");  // what a full disk leaves

    auto texture = Await(Rest::DownloadTextureAsync(server.Url("/files/pano.jpg")));
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->Width(), 16);
    EXPECT_EQ(server.Hits("pano.jpg"), 1);
    EXPECT_EQ(ReadText(CacheFolder() / "pano.jpg"), jpeg) << "the entry is whole again";

    // A plain file cannot be checked by decoding it. The entry of zero bytes must be treated as
    // absent, and the single hit shows that it was not handed out.
    auto file = Await(Rest::DownloadFileAsync(server.Url("/files/notes.txt")));
    EXPECT_EQ(server.Hits("notes.txt"), 1);
    EXPECT_EQ(ReadText(CacheFolder() / "notes.txt"), "hello");
}

}  // namespace
}  // namespace vellacor
