/*
 * Exercises three helpers of ExportUtilities: unpacking an archive into a folder beside it,
 * building a cubemap from six named pictures, and rotating a texture in place. The unpacking tests
 * write real archives into the fixture's cache folder and compare the returned paths, the files on
 * disk and the captured error lines. The texture tests give each pixel a colour that tells where
 * it came from, so a misplaced pixel can be traced. An archive has to be closed before it is
 * unpacked, and log capture starts just before the call under test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "engine/core/log_capture.hpp"
#include "engine/io/file_system.hpp"
#include "engine/io/zip_archive.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "sdk/skybox/export_utilities.hpp"
#include "skybox_test_fixture.hpp"

using namespace vellacor;
using engine::Color32;
using engine::Ref;
using engine::Texture2D;
using Rotation = ExportUtilities::TextureRotation;

namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

std::vector<std::string> Lines(const engine::LogCapture& log) {
    return log.Texts(engine::LogLevel::Error);
}

}  // namespace

class UnZipTest : public SkyboxTest {};

TEST_F(UnZipTest, WritesEntriesNextToTheArchiveAndSkipsNamesThatLeaveIt) {
    // The unpacking folder takes the archive's name without its extension, so faces.zip expands
    // into faces.
    auto archive = cacheDir / "faces.zip";
    std::random_device random;
    // The random part keeps a file left by another run from being taken for one written by this
    // test.
    const std::string absolute = "/tmp/vellacor-zip-absolute-" + std::to_string(random()) + ".txt";
    {
        engine::ZipWriter writer(archive);
        writer.Add("cube_up.png", Bytes("up"));
        // Measured from the folder faces, this name ends up in the cache folder itself, one level
        // too high.
        writer.Add("../evil.txt", Bytes("evil"));
        writer.AddDirectory("nested/");
        writer.Add(absolute, Bytes("absolute"));
        // Begins inside the folder but climbs out again: faces/nested/../../climb.txt comes down
        // to climb.txt in the cache folder. Looking only at the start of a name would miss it.
        writer.Add("nested/../../climb.txt", Bytes("climb"));
        writer.Add("nested/deeper/cube_down.png", Bytes("down"));
        // Closing completes the archive by writing its central directory, which has to be there
        // before the unpacking begins.
        writer.Close();
    }
    // An earlier unpacking is replaced.
    engine::fs::WriteAllText(cacheDir / "faces" / "cube_up.png", "stale");

    engine::LogCapture log;
    // Passes a file URL, while the other unpacking tests pass a plain path; both forms must work.
    auto files = Await(ExportUtilities::UnZipAsync("file://" + archive.string()));

    const auto folder = cacheDir / "faces";
    // Paths follow the order of the entries in the archive. The directory entry is not listed, and
    // the refused names leave no gap.
    EXPECT_EQ(files, (std::vector<std::string>{(folder / "cube_up.png").string(),
                                                (folder / "nested" / "deeper" / "cube_down.png").string()}));
    EXPECT_EQ(engine::fs::ReadAllText(folder / "cube_up.png"), "up");
    EXPECT_EQ(engine::fs::ReadAllText(folder / "nested" / "deeper" / "cube_down.png"), "down");
    EXPECT_FALSE(engine::fs::Exists(cacheDir / "evil.txt"));
    EXPECT_FALSE(engine::fs::Exists(cacheDir / "climb.txt"));
    EXPECT_FALSE(engine::fs::Exists(absolute));
    EXPECT_TRUE(engine::fs::Exists(archive));  // the archive stays

    auto errors = Lines(log);
    // One line for each refused name, in archive order, and the good entry after them was still
    // unpacked: a bad name skips that entry and does not end the run. The count is fatal because
    // the lines below index into the list.
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_NE(errors[0].find("\"../evil.txt\""), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find(absolute), std::string::npos) << errors[1];
    EXPECT_NE(errors[2].find("\"nested/../../climb.txt\""), std::string::npos) << errors[2];
}

// Damage is reported through the log and an empty result, with no exception for the caller to
// handle.
TEST_F(UnZipTest, ADamagedArchiveIsLoggedAndGivesNoFiles) {
    auto archive = cacheDir / "broken.zip";
    engine::fs::WriteAllText(archive, "this is not a zip archive");
    engine::LogCapture log;
    auto files = Await(ExportUtilities::UnZipAsync(archive.string()));
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}

TEST_F(UnZipTest, ACancelledTokenRaisesTheCancellationWithoutAnErrorLine) {
    auto archive = cacheDir / "faces.zip";
    {
        engine::ZipWriter writer(archive);
        writer.Add("cube_up.png", Bytes("up"));
        writer.Close();
    }
    engine::CancellationTokenSource source;
    // Cancelled before the call, so the outcome does not depend on timing. The archive is a good
    // one, which leaves the token as the only reason to stop.
    source.Cancel();
    engine::LogCapture log;
    // Cancellation reaches the caller as an exception, unlike a damaged archive, and must not be
    // logged as an error.
    EXPECT_THROW(Await(ExportUtilities::UnZipAsync(archive.string(), source.Token())),
                 engine::OperationCanceledError);
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
}

namespace {

// Sets the uncompressed size that the local headers and the central directory record for every
// entry (an archive that understates what it expands to).
void UnderstateSizes(const std::filesystem::path& archive, std::uint32_t size) {
    auto bytes = engine::fs::ReadAllBytes(archive);
    auto put = [&](std::size_t at) {
        // ZIP stores numbers with the lowest byte first, so a size of 10 is written as 0A 00 00
        // 00.
        for (int k = 0; k < 4; ++k) bytes[at + std::size_t(k)] = std::uint8_t(size >> (8 * k));
    };
    // 46 is the fixed length of a central directory record. Stopping there keeps the reads and the
    // four bytes written at offset 24 inside the buffer, and no local header is missed, because
    // the directory comes after them.
    for (std::size_t at = 0; at + 46 <= bytes.size(); ++at) {
        if (bytes[at] != 'P' || bytes[at + 1] != 'K') continue;
        if (bytes[at + 2] == 3 && bytes[at + 3] == 4) put(at + 22);  // local header
        if (bytes[at + 2] == 1 && bytes[at + 3] == 2) put(at + 24);  // central directory
    }
    engine::fs::WriteAllBytes(archive, bytes);
}

}  // namespace

TEST_F(UnZipTest, AnArchiveThatExpandsPastTheLimitIsRefusedAndLeavesNoPartialFile) {
    const std::size_t kKiB = 1024;
    // The first row meets both limits exactly (3 * 100 = 300 KiB in total, 100 for each entry), so
    // reaching a limit is allowed. In the third, the total of 2148 KiB is below 4096, and only the
    // entry limit refuses it. The last passes the declared-size check with its 10 bytes and is
    // caught while expanding.
    struct Case {
        const char* name;
        std::vector<std::size_t> entryKiB;  // entries of zeros (packed to a few hundred bytes each)
        bool understated;
        std::size_t limitKiB;
        std::size_t entryLimitKiB;
        // Refusal by declared size comes before any writing: in the third row even the small first
        // entry is missing.
        std::vector<std::string> written;
        const char* error;  // empty: none
    };
    const Case cases[] = {
        {"declared sizes within the limits", {100, 100, 100}, false, 300, 100, {"e0.bin", "e1.bin", "e2.bin"}, ""},
        {"declared sizes past the limit: nothing written", {100, 100, 100}, false, 250, 100, {}, "expands to 307200 bytes"},
        {"an entry past the entry limit: nothing written", {100, 2048}, false, 4096, 1024, {},
         "expands to 2097152 bytes, more than 1048576"},  // 2 MiB of zeros, packed to a few KiB
        {"an understated entry is stopped at its declared size", {600}, true, 300, 1024, {},
         "holds more than the 10 bytes its directory entry says"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto archive = cacheDir / "bomb.zip";
        // All rows use the same archive name and so the same folder. Without this, the files of
        // the first row would look like leftovers of the next.
        std::filesystem::remove_all(cacheDir / "bomb");
        {
            engine::ZipWriter writer(archive);
            for (std::size_t i = 0; i < c.entryKiB.size(); ++i) {
                writer.Add("e" + std::to_string(i) + ".bin", std::vector<std::uint8_t>(c.entryKiB[i] * kKiB, 0));
            }
            writer.Close();
        }
        // Has to wait until the writer is closed, because it patches the finished file.
        if (c.understated) UnderstateSizes(archive, 10);
        engine::LogCapture log;
        auto files = Await(ExportUtilities::UnZipAsync(archive.string(), {}, c.limitKiB * kKiB, c.entryLimitKiB * kKiB));
        std::vector<std::string> expected;
        for (const auto& name : c.written) expected.push_back((cacheDir / "bomb" / name).string());
        EXPECT_EQ(files, expected);
        // Holds for all returned files because the only row that writes any has entries of 100
        // KiB.
        for (const auto& file : files) EXPECT_EQ(engine::fs::ReadAllBytes(file).size(), 100 * kKiB);
        std::vector<std::string> left;
        // A refused archive may leave no folder at all, and iterating over a missing one would
        // throw.
        if (std::filesystem::exists(cacheDir / "bomb")) {
            for (const auto& entry : std::filesystem::directory_iterator(cacheDir / "bomb")) {
                left.push_back(entry.path().filename().string());
            }
        }
        // A directory iterator promises no order, so the names are sorted before they are
        // compared.
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, c.written) << "no partial file stays";
        if (*c.error == 0) {
            EXPECT_EQ(log.Count(engine::LogLevel::Error), 0u);
        } else {
            ASSERT_EQ(log.Count(engine::LogLevel::Error), 1u);
            EXPECT_NE(Lines(log)[0].find(c.error), std::string::npos) << Lines(log)[0];
        }
    }
}

namespace {

// A 2 x 2 RGBA texture: the bottom row holds `bottom`, the top row `top` (two pixels each).
Ref<Texture2D> Face(const char* name, Color32 bottom, Color32 top) {
    auto texture = engine::MakeObject<Texture2D>(2, 2, engine::TextureFormat::RGBA32);
    texture->SetName(name);
    // Rows are stored from the bottom up, so the first two pixels are the bottom row.
    std::vector<Color32> pixels{bottom, bottom, top, top};
    texture->SetPixels32(pixels);
    return texture;
}

// Encodes face and row in the colour: Shade(4, 1) is (41, 104, 201, 7). The alpha of 7 shows
// whether alpha is dropped, since the cubemap has to read back 255.
Color32 Shade(int face, int row) {
    return Color32(std::uint8_t(10 * face + row), std::uint8_t(100 + face), std::uint8_t(200 + row), 7);
}

}  // namespace

TEST(BuildCubemap, PlacesEachNamedFaceUprightOnItsSide) {
    // The position in this list equals the CubemapFace number, which lets the loop below cast its
    // index.
    const char* names[] = {"cube_right", "cube_left", "cube_up", "cube_down", "cube_front", "cube_back"};
    std::vector<Ref<Texture2D>> textures;
    // Shuffled order, an unrelated picture, and a first "cube_up" replaced by a later one.
    textures.push_back(Face("cube_up", Color32(1, 1, 1), Color32(1, 1, 1)));
    for (int face : {4, 0, 5, 2, 1, 3}) textures.push_back(Face(names[face], Shade(face, 0), Shade(face, 1)));
    textures.push_back(Face("preview", Color32(9, 9, 9), Color32(9, 9, 9)));

    // Eight pictures go in for six faces: the extra name is ignored, and the later cube_up wins
    // over the first.
    auto cubemap = ExportUtilities::BuildCubemap(textures);
    ASSERT_TRUE(cubemap);
    EXPECT_EQ(cubemap->Size(), 2);
    EXPECT_EQ(cubemap->Format(), engine::TextureFormat::RGB24);
    EXPECT_FALSE(cubemap->MipChain());
    // The rows swap ends on the way. For face 2, row 0 must read (21, 102, 201, 255) from the
    // picture's top and row 1 (20, 102, 200, 255) from its bottom.
    for (int face = 0; face < 6; ++face) {
        for (int x = 0; x < 2; ++x) {
            // Face row 0 is the top: the picture's top row.
            auto top = Shade(face, 1);
            auto bottom = Shade(face, 0);
            EXPECT_EQ(cubemap->GetPixel32(engine::CubemapFace(face), x, 0),
                      Color32(top.r, top.g, top.b, 255)) << names[face];
            EXPECT_EQ(cubemap->GetPixel32(engine::CubemapFace(face), x, 1),
                      Color32(bottom.r, bottom.g, bottom.b, 255)) << names[face];
        }
    }
}

TEST(BuildCubemap, RefusesTooFewFacesAndFacesOfAnotherSize) {
    std::vector<Ref<Texture2D>> five;
    for (const char* name : {"cube_right", "cube_left", "cube_up", "cube_down", "cube_front"}) {
        five.push_back(Face(name, Color32(), Color32()));
    }
    // Caught by hand because the message is checked too, which EXPECT_THROW cannot do.
    try {
        ExportUtilities::BuildCubemap(five);
        FAIL() << "no error";
    } catch (const ArgumentException& error) {
        EXPECT_STREQ(error.what(), "Must have 6 textures for each face of the cubemap");
    }
    auto six = five;
    // Six different faces are now present, so the size of 4 x 2 against 2 x 2 is the only thing
    // left to refuse.
    auto wide = engine::MakeObject<Texture2D>(4, 2);
    wide->SetName("cube_back");
    six.push_back(wide);
    EXPECT_THROW(ExportUtilities::BuildCubemap(six), ArgumentException);
}

namespace {

Ref<Texture2D> Numbered(int width, int height) {
    auto texture = engine::MakeObject<Texture2D>(width, height, engine::TextureFormat::RGBA32);
    std::vector<Color32> pixels;
    // Red carries the pixel's index, which stays unique up to 256 pixels; the largest texture here
    // has 9.
    for (int i = 0; i < width * height; ++i) pixels.emplace_back(std::uint8_t(i), 0, 0, 255);
    texture->SetPixels32(pixels);
    return texture;
}

std::vector<int> Order(const Ref<Texture2D>& texture) {
    std::vector<int> order;
    for (const auto& pixel : texture->GetPixels32()) order.push_back(pixel.r);
    return order;
}

}  // namespace

TEST(RotateTexture, MovesPixelsByTheQuarterAndHalfTurnFormulas) {
    // The expected list gives, for each place in the result, the index of the source pixel.
    // Clockwise on 3x2 reads each column from the last row to the first: 3, 0, then 4, 1, then 5,
    // 2. That is a picture two wide and three high, laid into a texture that is still three wide.
    struct Case {
        const char* name;
        int width, height;
        Rotation rotation;
        std::vector<int> expected;
    };
    const Case cases[] = {
        // Index k = row * w + column, in the texture's row order.
        {"2x2 half turn swaps the diagonals", 2, 2, Rotation::Rotate180, {3, 2, 1, 0}},
        {"2x2 clockwise", 2, 2, Rotation::Clockwise90, {2, 0, 3, 1}},
        {"2x2 counterclockwise", 2, 2, Rotation::Counterclockwise90, {1, 3, 0, 2}},
        {"3x3 clockwise", 3, 3, Rotation::Clockwise90, {6, 3, 0, 7, 4, 1, 8, 5, 2}},
        {"3x1 half turn", 3, 1, Rotation::Rotate180, {2, 1, 0}},
        // Not square: the size stays and the pixels land where the formulas put them.
        {"3x2 clockwise", 3, 2, Rotation::Clockwise90, {3, 0, 4, 1, 5, 2}},
        {"3x2 counterclockwise", 3, 2, Rotation::Counterclockwise90, {2, 5, 1, 4, 0, 3}},
    };
    for (const auto& c : cases) {
        auto texture = Numbered(c.width, c.height);
        // Taken after the pixels are filled in, so a higher version afterwards can only come from
        // the rotation.
        auto version = texture->Version();
        auto result = ExportUtilities::Rotate(texture, c.rotation);
        // The texture is changed in place, and the return value is the same object.
        EXPECT_EQ(result.Get(), texture.Get()) << c.name;
        EXPECT_EQ(Order(texture), c.expected) << c.name;
        EXPECT_GT(texture->Version(), version) << c.name << ": not applied";
    }
}

TEST(RotateTexture, AnUnknownRotationLeavesTransparentBlackAndNoTextureIsAnError) {
    auto wide = Numbered(3, 2);
    auto version = wide->Version();
    // A value outside the enum does not throw: the pixels are cleared, the change is applied and
    // the same texture comes back.
    EXPECT_EQ(ExportUtilities::Rotate(wide, static_cast<Rotation>(7)).Get(), wide.Get());
    for (const auto& pixel : wide->GetPixels32()) EXPECT_EQ(pixel, Color32(0, 0, 0, 0));
    EXPECT_GT(wide->Version(), version);
    EXPECT_THROW(ExportUtilities::Rotate(nullptr, Rotation::Rotate180), ArgumentNullException);
}
