/*
 * Builds archives with ZipWriter, reads them back with ZipReader and checks that damaged ones are
 * refused with ZipError. A writer takes its entries first and is then ended once, by Close when it
 * was made with a path or by CloseToBuffer when it was made without one. Most tests stay in
 * memory, where the finished bytes can be altered before FromBuffer opens them. The damage tests
 * separate faults found on opening from faults found only when an entry is read.
 */
#include "engine/io/zip_archive.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "engine/io/file_system.hpp"
#include "engine/io/io_error.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using engine::ZipError;
using support::TempFolder;
using engine::ZipReader;
using engine::ZipWriter;
using Bytes = std::vector<std::uint8_t>;
using ::testing::ElementsAre;

Bytes Text(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The same seed gives the same bytes on each call. Items() depends on this, as it is called once
// to write the entries and again to check them. Random bytes hardly compress, so a compressed
// entry made of them covers data that deflate cannot shrink.
Bytes Noise(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    Bytes bytes(size);
    for (auto& v : bytes) v = static_cast<std::uint8_t>(random());
    return bytes;
}

struct Item {
    std::string name;
    Bytes data;
    bool compress;
};

// Entries of every kind: compressed text, a folder, stored binary larger than one read chunk,
// an empty file, a name that climbs out (stored as given; extractors must refuse it).
std::vector<Item> Items() {
    return {{"readme.txt", Text(std::string(5000, 'r') + "end"), true},
            {"faces/", {}, false},
            {"faces/px.bin", Noise(150'000, 1), false},
            {"faces/nx.bin", Noise(70'000, 2), true},
            {"empty.txt", {}, true},
            {"../escape.txt", Text("climber"), true}};
}

// Names must not be empty, since back() is called on them. A trailing slash marks a folder and is
// cut off for AddDirectory: "faces/" is added as "faces" and expected back as "faces/".
void AddAll(ZipWriter& writer) {
    for (const Item& item : Items()) {
        if (item.name.back() == '/') {
            writer.AddDirectory(item.name.substr(0, item.name.size() - 1));
        } else {
            writer.Add(item.name, item.data, item.compress);
        }
    }
}

void ExpectItems(const ZipReader& reader) {
    std::vector<Item> items = Items();
    // Guards the indexing below. A failed ASSERT leaves only this function, not the test that
    // called it.
    ASSERT_EQ(reader.Entries().size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        const engine::ZipEntry& entry = reader.Entries()[i];
        EXPECT_EQ(entry.name, items[i].name);
        EXPECT_EQ(entry.isDirectory, items[i].name.back() == '/') << entry.name;
        EXPECT_EQ(entry.size, items[i].data.size()) << entry.name;
        EXPECT_EQ(reader.Read(i), items[i].data) << entry.name;
        EXPECT_EQ(reader.Find(items[i].name), i);
    }
    // Find matches the whole stored name, so the folder is not found without its slash.
    EXPECT_EQ(reader.Find("faces"), std::nullopt);
}

TEST(ZipArchive, WritesAFileAndReadsItBackInOrder) {
    TempFolder temp;
    // The test never creates "out", so the writer has to.
    ZipWriter writer(temp / "out/cube.zip");
    AddAll(writer);
    EXPECT_FALSE(engine::fs::Exists(temp / "out/cube.zip"));  // nothing until Close
    writer.Close();
    // Exactly one name: Close must leave no temporary file beside the archive.
    EXPECT_THAT(temp.Names(temp / "out"), ElementsAre("cube.zip"));
    ExpectItems(ZipReader::Open(temp / "out/cube.zip"));
}

TEST(ZipArchive, BuildsAndReadsArchivesInMemory) {
    ZipWriter writer;
    AddAll(writer);
    ExpectItems(ZipReader::FromBuffer(writer.CloseToBuffer()));

    // An archive without entries is valid, unlike the buffer of zero bytes that the BadArchive
    // cases refuse.
    ZipWriter empty;
    EXPECT_TRUE(ZipReader::FromBuffer(empty.CloseToBuffer()).Entries().empty());
}

TEST(ZipArchive, StreamsAnEntryInBoundedChunks) {
    ZipWriter writer;
    Bytes big = Noise(300'000, 3);
    writer.Add("big.bin", big);
    ZipReader reader = ZipReader::FromBuffer(writer.CloseToBuffer());
    Bytes joined;
    std::size_t largest = 0;
    reader.ReadStream(0, [&](std::span<const std::uint8_t> chunk) {
        largest = std::max(largest, chunk.size());
        joined.insert(joined.end(), chunk.begin(), chunk.end());
    });
    EXPECT_EQ(joined, big);
    // With at most 65536 bytes a chunk, the 300000 bytes need at least five calls.
    EXPECT_LE(largest, 64u * 1024u);
}

TEST(ZipArchive, WriterRefusesDuplicatesBadNamesAndUseAfterClose) {
    ZipWriter writer;
    writer.Add("a.txt", Text("1"));
    // Each refused Add must leave the writer usable and its content unchanged: at the end the
    // archive still holds one entry, with the first text.
    EXPECT_THROW(writer.Add("a.txt", Text("2")), ZipError);
    EXPECT_THROW(writer.Add("", Text("x")), ZipError);
    // The explicit length keeps the zero byte in the name. Without it the view would end at "a",
    // which is a valid name.
    EXPECT_THROW(writer.Add(std::string_view("a\0b", 3), Text("x")), ZipError);
    // This failure must not count as closing, since CloseToBuffer has to work right after it.
    EXPECT_THROW(writer.Close(), ZipError);  // an in-memory writer has no file to write
    Bytes bytes = writer.CloseToBuffer();
    EXPECT_THROW(writer.Add("b.txt", Text("3")), ZipError);
    EXPECT_THROW(writer.CloseToBuffer(), ZipError);
    ZipReader reader = ZipReader::FromBuffer(bytes);
    ASSERT_EQ(reader.Entries().size(), 1u);
    EXPECT_EQ(reader.Read(0), Text("1"));
}

TEST(ZipArchive, AnUnclosedWriterLeavesNoFileAndAFailedCloseNoTemporary) {
    TempFolder temp;
    {
        // Destroyed at the end of the block without Close, so nothing may appear in the folder.
        ZipWriter writer(temp / "abandoned.zip");
        writer.Add("a.txt", Text("1"));
    }
    EXPECT_TRUE(temp.Names().empty());

    engine::fs::CreateDirectories(temp / "taken.zip");  // a folder holds the name
    ZipWriter writer(temp / "taken.zip");
    writer.Add("a.txt", Text("1"));
    EXPECT_THROW(writer.Close(), ZipError);
    // The folder that held the name survives, and the temporary file of the failed Close is gone.
    EXPECT_THAT(temp.Names(), ElementsAre("taken.zip"));
}

// Flips one byte of a stored entry's data: the archive opens, the entry fails its CRC, the
// others still read.
TEST(ZipArchive, AnEntryWithBadDataFailsAloneWithZipError) {
    Bytes good = Noise(1000, 4);
    Bytes marker = Text("MARKER-0123456789-MARKER");
    Bytes damaged = marker;
    damaged.resize(4000, 'x');
    ZipWriter writer;
    writer.Add("good.bin", good, false);
    // Stored without compression, so the marker stands in the archive as it is and the search
    // below can find it.
    writer.Add("damaged.bin", damaged, false);
    writer.Add("after.txt", Text("after"), true);
    Bytes archive = writer.CloseToBuffer();
    auto at = std::search(archive.begin(), archive.end(), marker.begin(), marker.end());
    ASSERT_NE(at, archive.end());
    // Turns the 'K' of the first "MARKER" into 'k' (0x4b to 0x6b). The length stays 4000, so only
    // the checksum can reveal the change.
    at[3] ^= 0x20;

    ZipReader reader = ZipReader::FromBuffer(archive);
    EXPECT_EQ(reader.Read(0), good);
    try {
        reader.Read(1);
        ADD_FAILURE() << "a bad CRC was not noticed";
    } catch (const ZipError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("damaged.bin"));
    }
    // Streaming has to notice the bad checksum as well, not only Read.
    EXPECT_THROW(reader.ReadStream(1, [](auto) {}), ZipError);
    EXPECT_EQ(reader.Read(2), Text("after"));
    // The entries are 0 to 2, so index 3 is one past the end and is reported as a ZipError too.
    EXPECT_THROW(reader.Read(3), ZipError);
}

TEST(ZipArchive, ADamagedCompressedEntryFailsWithZipError) {
    Bytes data = Text(std::string(20000, 'a') + "tail");
    ZipWriter writer;
    writer.Add("squeezed.txt", data, true);
    Bytes archive = writer.CloseToBuffer();
    // The deflate stream follows the local header: 30 bytes, the name and the extra field,
    // whose lengths sit at offsets 26 and 28.
    ASSERT_EQ(archive[0], 'P');
    ASSERT_EQ(archive[1], 'K');
    // Both lengths are little-endian, low byte first. The name "squeezed.txt" has 12 bytes, so
    // without an extra field the stream starts at 30 + 12 = 42.
    std::size_t start = 30 + (archive[26] | archive[27] << 8) + (archive[28] | archive[29] << 8);
    // Only packed data changes. The directory stays intact, so the archive opens and the fault
    // appears on reading.
    for (std::size_t i = start; i < start + 8; ++i) archive[i] ^= 0xa5;
    ZipReader reader = ZipReader::FromBuffer(archive);
    EXPECT_THROW(reader.Read(0), ZipError);
}

// A bomb whose directory understates its entry: 256 KiB of zeros (packed to a few hundred
// bytes) said to be 1000 bytes. The consumer gets no more than those 1000 bytes before the
// ZipError; before, the whole expansion reached it and only the final size check failed.
TEST(ZipArchive, AnEntryThatHoldsMoreThanItsDirectorySaysStopsAtTheDeclaredSize) {
    ZipWriter writer;
    writer.Add("bomb.bin", Bytes(256 * 1024, 0), true);
    Bytes archive = writer.CloseToBuffer();
    const std::uint32_t declared = 1000;
    // The 46 bytes are the fixed part of a central directory header. Adding them to the position,
    // instead of subtracting from the size, avoids unsigned wrap-around on a short archive and
    // keeps the writes below in range.
    for (std::size_t at = 0; at + 46 <= archive.size(); ++at) {
        if (archive[at] != 'P' || archive[at + 1] != 'K') continue;
        std::size_t field = 0;
        if (archive[at + 2] == 3 && archive[at + 3] == 4) field = at + 22;  // local header
        if (archive[at + 2] == 1 && archive[at + 3] == 2) field = at + 24;  // central directory
        if (field == 0) continue;
        // Writes the size low byte first: 1000 is 0x3e8, stored as e8 03 00 00. Both headers get
        // the same value, so they agree with each other and only the data contradicts them.
        for (int k = 0; k < 4; ++k) archive[field + std::size_t(k)] = std::uint8_t(declared >> (8 * k));
    }
    ZipReader reader = ZipReader::FromBuffer(archive);
    ASSERT_EQ(reader.Entries().at(0).size, declared);
    std::size_t consumed = 0;
    try {
        reader.ReadStream(0, [&](std::span<const std::uint8_t> chunk) { consumed += chunk.size(); });
        ADD_FAILURE() << "an entry larger than its directory entry was read";
    } catch (const ZipError& error) {
        EXPECT_THAT(error.what(), ::testing::HasSubstr("more than the 1000 bytes"));
    }
    // The consumer may have received some bytes before the error, but never more than declared.
    EXPECT_LE(consumed, declared);
    EXPECT_THROW(reader.Read(0), ZipError);
}

// The bytes come from a function, so an archive is built while its test runs and not when the
// cases are registered.
struct BadArchiveCase {
    const char* name;
    std::function<Bytes()> make;
};

class BadArchive : public ::testing::TestWithParam<BadArchiveCase> {};

// Each input goes through both ways of opening, from memory and from a file, and must fail before
// any entry is read.
TEST_P(BadArchive, IsRefusedOnOpen) {
    TempFolder temp;
    Bytes bytes = GetParam().make();
    EXPECT_THROW(ZipReader::FromBuffer(bytes), ZipError);
    engine::fs::WriteAllBytes(temp / "bad.zip", bytes);
    EXPECT_THROW(ZipReader::Open(temp / "bad.zip"), ZipError);
}

Bytes SampleArchive() {
    ZipWriter writer;
    writer.Add("a.bin", Noise(5000, 5), false);
    writer.Add("b.bin", Noise(5000, 6), true);
    return writer.CloseToBuffer();
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, BadArchive,
    ::testing::Values(BadArchiveCase{"Empty", [] { return Bytes{}; }},
                      BadArchiveCase{"RandomBytes", [] { return Noise(2048, 7); }},
                      BadArchiveCase{"CutInHalf",
                                     [] {
                                         Bytes bytes = SampleArchive();
                                         // The end record sits at the tail of the archive, so the
                                         // cut removes it along with the directory.
                                         bytes.resize(bytes.size() / 2);
                                         return bytes;
                                     }},
                      BadArchiveCase{"LastByteMissing",
                                     [] {
                                         Bytes bytes = SampleArchive();
                                         bytes.pop_back();
                                         return bytes;
                                     }},
                      BadArchiveCase{"DirectoryPointsPastTheEnd",
                                     [] {
                                         Bytes bytes = SampleArchive();
                                         // End record: offset of the central directory at +16.
                                         std::size_t end = bytes.size() - 22;
                                         // Byte 19 is the highest of the four little-endian offset
                                         // bytes at 16 to 19. The offset becomes at least
                                         // 0x7f000000, about two billion, in an archive of roughly
                                         // ten thousand bytes.
                                         bytes[end + 19] = 0x7f;
                                         return bytes;
                                     }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ZipArchive, OpeningAMissingFileIsAZipError) {
    TempFolder temp;
    EXPECT_THROW(ZipReader::Open(temp / "absent.zip"), ZipError);
    // The path exists but is a folder: this too must come out as a ZipError.
    EXPECT_THROW(ZipReader::Open(temp.Path()), ZipError);
}

}  // namespace
