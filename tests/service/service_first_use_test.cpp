// Files skybox-service paints when they are first asked for rather than at start: the style
// previews and the pictures of the records seeded with a new key. Each is served whole, painted
// once however many clients ask at the same moment, and kept for the next start.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "engine/io/image_codec.hpp"
#include "service_fixture.hpp"

namespace service::testing {
namespace {

// A first request paints (slow under sanitizers on a loaded machine), and the clients of one
// test ask at the same moment: replies get far more time than the library's 5 s.
httplib::Client Patient(httplib::Client client) {
    client.set_connection_timeout(60);
    client.set_read_timeout(120);
    return client;
}

using FirstUseTest = ServiceTest;

std::span<const std::uint8_t> Bytes(const std::string& body) {
    return {reinterpret_cast<const std::uint8_t*>(body.data()), body.size()};
}

TEST_F(FirstUseTest, SeededRecordsServeTheirPicturesAndExports) {
    auto page = Json(Get("/api/v1/imagine/myRequests?api_key_id=0"));
    ASSERT_EQ(page["data"].size(), 3u) << page.dump();
    auto client = Patient(Client());
    for (const auto& record : page["data"]) {
        // the panorama at the service's width, the depth map at half of it, a thumbnail; all 2:1
        struct File {
            const char* member;
            engine::ImageFileType type;
            int width;
        } files[] = {{"file_url", engine::ImageFileType::Jpeg, 128},
                     {"depth_map_url", engine::ImageFileType::Png, 64},
                     {"thumb_url", engine::ImageFileType::Jpeg, 0}};
        std::map<std::string, std::string> served;
        for (const auto& file : files) {
            auto reply = client.Get(PathOf(record[file.member]).c_str());
            ASSERT_TRUE(reply);
            ASSERT_EQ(reply->status, 200) << file.member << " of " << record["prompt"];
            EXPECT_EQ(engine::DetectImageType(Bytes(reply->body)), file.type) << file.member;
            auto image = engine::DecodeImage(Bytes(reply->body));
            if (file.width) {
                EXPECT_EQ(image.width, file.width) << file.member;
            }
            EXPECT_EQ(image.height * 2, image.width) << file.member;
            served[file.member] = reply->body;
        }
        // the exports that copy the skybox's own pictures give the same bytes as were served
        for (auto [typeId, member] : {std::pair{1, "file_url"}, std::pair{6, "depth_map_url"}}) {
            auto job = Json(PostJson("/api/v1/skybox/export", "{\"skybox_id\":\"" +
                                                                  record["obfuscated_id"].get<std::string>() +
                                                                  "\",\"type_id\":" + std::to_string(typeId) + "}"));
            job = Json(Get("/api/v1/skybox/export/" + job["id"].get<std::string>()));
            ASSERT_EQ(job["status"], "complete") << job.dump();
            auto file = client.Get(PathOf(job["file_url"]).c_str());
            ASSERT_TRUE(file);
            EXPECT_EQ(file->body, served[member]) << "export " << typeId;
        }
    }
}

// The export of a seeded record that nobody looked at yet paints the record first.
TEST_F(FirstUseTest, AnExportOfAnUnseenSeededRecordPaintsItFirst) {
    auto page = Json(Get("/api/v1/imagine/myRequests?api_key_id=0"));
    ASSERT_FALSE(page["data"].empty());
    const auto& record = page["data"][0];
    auto job = Json(PostJson("/api/v1/skybox/export",
                             "{\"skybox_id\":\"" + record["obfuscated_id"].get<std::string>() + "\",\"type_id\":1}"));
    job = Json(Get("/api/v1/skybox/export/" + job["id"].get<std::string>()));
    ASSERT_EQ(job["status"], "complete") << job.dump();
    auto exported = Patient(Client()).Get(PathOf(job["file_url"]).c_str());
    auto panorama = Patient(Client()).Get(PathOf(record["file_url"]).c_str());
    ASSERT_TRUE(exported && panorama);
    EXPECT_EQ(panorama->status, 200);
    EXPECT_EQ(exported->body, panorama->body);
}

TEST_F(FirstUseTest, NamesThatAreNoPreviewOfAStyleAreNotFound) {
    for (const char* path : {"/files/style-999-preview.jpg", "/files/style-1001-preview.jpg",
                             "/files/style-101-preview.gif", "/files/style-101-preview",
                             "/files/style--101-preview.jpg", "/files/style-0101-preview.jpg",
                             "/files/style-99999999999999999999-preview.png", "/files/nobody-thumb.jpg",
                             "/files/-panorama.jpg"}) {
        auto reply = Patient(Client()).Get(path);
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 404) << path;
    }
}

// A folder of the test's own, so that a second start finds what the first one stored.
class StoredPreviewTest : public ServiceTest {
protected:
    ServiceOptions Options() override {
        auto options = TestOptions(&skipReason_);
        if (folder_.empty()) {
            std::string pattern = (std::filesystem::temp_directory_path() / "first-use-test-XXXXXX").string();
            if (mkdtemp(pattern.data())) folder_ = pattern;
        }
        options.dataDir = folder_;
        options.database = (folder_ / "service.sqlite").string();
        return options;
    }
    void TearDown() override {
        service_.Stop();
        if (!folder_.empty()) std::filesystem::remove_all(folder_);
    }
    std::filesystem::path folder_;
};

TEST_F(StoredPreviewTest, ClientsAskingAtOnceGetOnePictureThatTheNextStartServesAsStored) {
    const std::vector<std::string> names = {"style-101-preview.jpg", "style-101-preview.png", "style-222-preview.jpg"};
    std::vector<std::string> bodies(names.size() * 4);
    std::vector<int> statuses(bodies.size(), 0);
    {
        std::vector<std::thread> clients;
        for (std::size_t i = 0; i < bodies.size(); ++i) {
            clients.emplace_back([&, i] {
                auto reply = Patient(Client()).Get(("/files/" + names[i % names.size()]).c_str());
                if (!reply) return;
                statuses[i] = reply->status;
                bodies[i] = reply->body;
            });
        }
        for (auto& client : clients) client.join();
    }
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const auto& name = names[i % names.size()];
        ASSERT_EQ(statuses[i], 200) << name;
        EXPECT_EQ(bodies[i], bodies[i % names.size()]) << name << " differs between clients";
        auto image = engine::DecodeImage(Bytes(bodies[i]));
        EXPECT_EQ(image.width, 256) << name;
        EXPECT_EQ(image.height, 128) << name;
    }

    // What is stored is what the next start serves: it does not paint again.
    service_.Stop();
    const auto stored = folder_ / "files" / "style-101-preview.jpg";
    ASSERT_TRUE(std::filesystem::exists(stored));
    const auto other = engine::EncodeJpeg(std::vector<std::uint8_t>(16 * 8 * 3, 200).data(), 16, 8, 3, 90);
    std::ofstream(stored, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(other.data()), std::streamsize(other.size()));
    StartService(Options());
    auto reply = Patient(Client()).Get("/files/style-101-preview.jpg");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->body, std::string(other.begin(), other.end()));
}

}  // namespace
}  // namespace service::testing
