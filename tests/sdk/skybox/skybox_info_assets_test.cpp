// Loading the downloads of one skybox record from a scripted server on loopback: textures, the
// cube-map archive, files kept in the cache only, and what is logged or raised when one fails.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "engine/io/file_system.hpp"
#include "engine//core/log_capture.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/io/zip_archive.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/skybox/default_export_options.hpp"
#include "sdk/skybox/skybox_info.hpp"

#include "skybox_test_fixture.hpp"

using namespace vellacor;
using nlohmann::json;

namespace {

// Returns the encoded picture as a string because the scripted server's replies are built from
// strings. Every byte of the pixel buffer is 90, three per pixel, so an 8 x 4 picture starts from
// 96 bytes.
std::string Png(int width, int height) {
    std::vector<std::uint8_t> pixels(std::size_t(width * height * 3), 90);
    auto png = engine::EncodePng(pixels.data(), width, height, 3);
    return {png.begin(), png.end()};
}

// An archive of the named 2 x 2 face pictures.
std::string Archive(const std::filesystem::path& scratch, const std::vector<std::string>& names) {
    {
        // The inner scope ends the writer's life before the archive is read back, so the bytes
        // come from a closed file.
        engine::ZipWriter writer(scratch);
        for (const auto& name : names) {
            auto png = Png(2, 2);
            writer.Add(name, std::vector<std::uint8_t>(png.begin(), png.end()));
        }
        writer.Close();
    }
    auto bytes = engine::fs::ReadAllBytes(scratch);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

// Serves the contents of a path-to-body map over loopback. A test makes a download fail simply by
// naming a path that is not in the map.
class SkyboxAssetsTest : public SkyboxTest {
protected:
    void SetUp() override {
        SkyboxTest::SetUp();
        // The widths differ so that a test can tell the pictures apart: 8 means the panorama, 4
        // the thumbnail.
        files["/files/pano.png"] = Png(8, 4);
        files["/files/thumb.png"] = Png(4, 2);
        // These bytes are no picture, so an export that still succeeds with them was stored
        // without being decoded.
        files["/files/sky.exr"] = "not really an exr";
        // The left face is left out on purpose: the archive itself downloads and opens, but five
        // faces cannot make a cube map.
        files["/files/five.zip"] = Archive(cacheDir / "scratch.zip",
                                           {"cube_up.png", "cube_down.png", "cube_front.png",
                                            "cube_back.png", "cube_right.png"});
        // The map is filled before the server starts, and the handler looks it up on each request.
        // Unknown paths and methods other than GET get a 404.
        server.Start([this](const ReceivedRequest& request) -> ScriptedReply {
            auto found = files.find(request.path);
            if (request.method != "GET" || found == files.end()) return {404, R"({"error":"gone"})"};
            return {200, found->second, "application/octet-stream"};
        });
    }
    std::string Url(const std::string& path) const { return server.BaseUrl() + path; }

    std::map<std::string, std::string> files;
    // Declared after the map, so it is destroyed first, while the map its handler reads still
    // exists.
    ScriptedServer server;
};

TEST_F(SkyboxAssetsTest, LoadsWhatItCanAndLogsEachExportThatItCannot) {
    // No depth address, and "exports" without the panorama: both keys are still offered.
    auto skybox = SkyboxInfo::FromJson(json{
        {"id", 7},
        {"obfuscated_id", "ob7"},
        {"file_url", Url("/files/pano.png")},
        {"thumb_url", Url("/files/thumb.png")},
        {"exports",
         {{"cube-map-default-png", Url("/files/five.zip")},
          {"hdri-exr", Url("/files/sky.exr")},
          {"equirectangular-jpg", Url("/files/missing.jpg")},
          {"mystery-key", Url("/files/pano.png")}}}});
    engine::LogCapture log;
    Await(skybox->LoadAssetsAsync(false));

    ASSERT_TRUE(skybox->Thumbnail());
    EXPECT_EQ(skybox->Thumbnail()->Width(), 4);
    engine::Ref<engine::Texture2D> panorama;
    // The record's exports do not list this key; the panorama comes from file_url.
    ASSERT_TRUE(skybox->TryGetAsset(DefaultExportOptions::Equirectangular_PNG(), panorama));
    EXPECT_EQ(panorama->Width(), 8);
    EXPECT_EQ(panorama->Name(), "ob7-equirectangular-png");
    std::string cached;
    ASSERT_TRUE(skybox->TryGetAssetCachePath(DefaultExportOptions::HDRI_EXR(), cached));
    EXPECT_EQ(cached, "file://" + (std::filesystem::path(Rest::DownloadCacheDirectory()) / "ob7-hdri-exr.exr").string());
    // Only the panorama counts here. The EXR is reachable by its cache path, the thumbnail has its
    // own accessor, and the archive and the JPG failed.
    EXPECT_EQ(skybox->ExportedAssets().size(), 1u);

    auto errors = log.Texts(engine::LogLevel::Error);
    EXPECT_EQ(std::count(errors.begin(), errors.end(), "No valid url for skybox ob7.depth-map-png"), 1);
    // The address under this key is a good picture, so the warning is about the key and not about
    // a failed download.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "No download task defined for mystery-key!"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Must have 6 textures for each face of the cubemap"));
    // The exact count also shows that the unknown key raised no error beside its warning.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 3u);  // the depth map, the archive, the missing JPG

    // Asking for an export the record has but could not load warns and gives nothing.
    engine::Ref<engine::Texture2D> jpg;
    EXPECT_FALSE(skybox->TryGetAsset(DefaultExportOptions::Equirectangular_JPG(), jpg));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "equirectangular-jpg exists, but has not been loaded. Have you called LoadAssetsAsync?"));
}

TEST_F(SkyboxAssetsTest, AThumbnailThatFailsFailsTheLoadingButOptionsOnlyLog) {
    auto skybox = SkyboxInfo::FromJson(json{{"id", 8},
                                            {"obfuscated_id", "ob8"},
                                            {"file_url", Url("/files/pano.png")},
                                            {"depth_map_url", Url("/files/pano.png")},
                                            {"thumb_url", Url("/files/no-thumb.png")}});
    // The panorama and depth addresses both work, so the exception can only come from the
    // thumbnail's 404.
    EXPECT_THROW(Await(skybox->LoadAssetsAsync(false)), RestException);

    auto other = SkyboxInfo::FromJson(json{{"id", 9}, {"obfuscated_id", "ob9"},
                                           {"exports", {{"equirectangular-jpg", Url("/files/none.jpg")}}}});
    // Created after the first record's load, so only messages from the second are counted.
    engine::LogCapture log;
    Await(other->LoadAssetsAsync({DefaultExportOptions::Equirectangular_JPG(), DefaultExportOptions::HDRI_HDR()}));
    EXPECT_TRUE(other->ExportedAssets().empty());
    // Two options were requested but one error is logged, for the JPG's 404. HDRI_HDR, which the
    // record does not list, adds none.
    EXPECT_EQ(log.Count(engine::LogLevel::Error), 1u);
}
