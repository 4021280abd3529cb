// vellacor mesh against the reference service: the world's file read back and held against the
// record, the density's counts, the depth scale and the downloaded panorama; and the command
// line's refusals, which must come before anything is written.

#include <cmath>

#include <glm/geometric.hpp>

#include "tests/apps/vellacor/cli_fixture.hpp"
#include "tests/support/glb_reader.hpp"

namespace vellacor::cli::testing {
namespace {

// Runs the command line's mesh command against a service on loopback and reads back what it leaves
// on disk. One test meshes a generated skybox at two densities and checks the JSON summary, the
// file list, the geometry and the picture against each other. The other settles the default file
// name, then runs refused calls around one existing file and shows that it stays as it was until
// --force is given. Both begin by generating a skybox, whose record supplies the id for every
// later successful run.
class CliMeshTest : public CliTest {
protected:
    // The bytes the service serves at `url`.
    std::vector<std::uint8_t> Download(const std::string& url) {
        // Only the part from "/files/" on is kept, because the client is already bound to the
        // loopback port. A URL without that part makes substr throw std::out_of_range.
        const std::string path = url.substr(url.find("/files/"));
        httplib::Client client("127.0.0.1", service_->Port());
        auto reply = client.Get(path.c_str());
        // EXPECT rather than ASSERT, since a gtest ASSERT cannot return from a function that has a
        // result. A reply with another status is recorded as a failure and its body is still
        // returned.
        EXPECT_TRUE(reply && reply->status == 200) << url;
        if (!reply) return {};
        return {reply->body.begin(), reply->body.end()};
    }
};

TEST_F(CliMeshTest, WorldFileMatchesTheDensityTheDepthScaleAndThePanorama) {
    const nlohmann::json record = Generate("a quiet bay under red cliffs");
    const std::string id = std::to_string(record["id"].get<int>());
    const std::vector<std::uint8_t> panorama = Download(record["file_url"]);
    struct Case {
        // The two rows differ in letter case, so the option has to accept both spellings.
        const char* density;
        std::size_t triangles;
        const char* depthScale;
        // No --format is passed, so the extension alone decides between one .glb and the .gltf
        // with its .bin and .jpg. The test does not create the folder "three" itself.
        const char* out;  // relative to the output folder
        std::vector<std::string> files;
    } cases[] = {
        {"Low", 16900, "3", "low.glb", {"low.glb"}},
        {"medium", 66564, "7.5", "three/world.gltf", {"three/world.gltf", "three/world.bin", "three/world.jpg"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.density);
        auto result = Run({"--json", "mesh", id, "--density", c.density, "--depth-scale", c.depthScale, "--out",
                           (out / c.out).string()});
        ASSERT_EQ(result.status, 0) << result.err;
        const nlohmann::json json = result.Json();
        EXPECT_EQ(json["triangles"], c.triangles);
        // Triangles share no vertices: 16900 triangles give 50700 vertices.
        EXPECT_EQ(json["vertices"], c.triangles * 3);
        EXPECT_EQ(json["depth_baked"], true);
        std::vector<std::string> files;
        // Paths are made relative to the output folder so that they compare with the table; their
        // order counts too.
        for (const auto& f : json["files"]) files.push_back(std::filesystem::relative(f.get<std::string>(), out));
        EXPECT_EQ(files, c.files);

        auto file = support::GltfFile::Read(out / c.out);
        auto positions = file.Vec3(0);
        EXPECT_EQ(positions.size(), c.triangles * 3);
        EXPECT_EQ(file.Indices(3).size(), c.triangles * 3);
        // glTF codes 5123 and 5125 are 16-bit and 32-bit unsigned indices. Low has 50700 vertices
        // and fits 16 bits; medium has 199692 and does not.
        EXPECT_EQ(file.ComponentType(3), c.triangles * 3 > 65535 ? 5125 : 5123);
        // Radii: 1 / depth + 10 / scale, clamped to the scale, with depth at most 1.
        const float scale = std::stof(c.depthScale);
        float nearest = 1e9f, farthest = 0;
        for (const auto& p : positions) {
            nearest = std::min(nearest, glm::length(p));
            farthest = std::max(farthest, glm::length(p));
        }
        // At scale 7.5 the floor is 1 + 10 / 7.5, about 2.33. At scale 3 the sum is about 4.33,
        // beyond the clamp, so min picks 3. The small margin absorbs float rounding.
        EXPECT_GE(nearest, std::min(scale, 1.0f + 10.0f / scale) - 1e-3f);
        EXPECT_LE(farthest, scale + 1e-3f);
        EXPECT_GT(farthest - nearest, 0.0f) << "the depth map moved nothing";
        // Compared byte for byte, so a picture decoded and encoded again on the way would fail.
        EXPECT_EQ(file.picture, panorama);
        const auto& extras = file.json["asset"]["extras"];
        EXPECT_EQ(extras["prompt"], record["prompt"]);
        EXPECT_EQ(extras["obfuscated_id"], record["obfuscated_id"]);
        EXPECT_EQ(extras["style"], record["skybox_style_name"]);
    }
}

TEST_F(CliMeshTest, DefaultNameForceAndRefusals) {
    const nlohmann::json record = Generate("a pine forest in fog");
    const std::string id = std::to_string(record["id"].get<int>());
    // The folder has to exist before the runs below, which pass it as --out and expect it to be
    // treated as a folder.
    std::filesystem::create_directories(out);

    // No --out: a plain name of its own in the working folder; a folder as --out: the same name in it.
    auto here = Run({"mesh", id, "--density", "Low"});
    ASSERT_EQ(here.status, 0) << here.err;
    // The density appears in lower case in the name although the option was given as "Low".
    const std::string name = "vellacor-" + id + "-low.glb";
    EXPECT_TRUE(std::filesystem::exists(work / name));
    EXPECT_NE(here.out.find("saved " + name), std::string::npos) << here.out;
    ASSERT_EQ(Run({"mesh", id, "--density", "Low", "--out", out.string()}).status, 0);
    // Kept as the reference for both later comparisons: unchanged after the refusals, changed
    // after --force.
    const std::string first = ReadFile(out / name);

    struct Case {
        const char* what;
        std::vector<std::string> arguments;
        // Status 2 marks arguments refused by the program itself; 1 marks a well-formed call whose
        // skybox the service does not have. The "nan" row matters because NaN compares false with
        // both limits, so a plain below-or-above check would let it through.
        int status;
        const char* message;
    } cases[] = {
        {"unknown density", {"mesh", id, "--density", "Ultra"}, 2, "not one of Low, Medium, High, Epic"},
        {"depth scale too small", {"mesh", id, "--depth-scale", "2.9"}, 2, "from 3 to 10"},
        {"depth scale too large", {"mesh", id, "--depth-scale", "11"}, 2, "from 3 to 10"},
        {"depth scale not a number", {"mesh", id, "--depth-scale", "nan"}, 2, "from 3 to 10"},
        {"unknown format", {"mesh", id, "--format", "obj"}, 2, "not glb or gltf"},
        {"binary into .gltf", {"mesh", id, "--format", "glb", "--out", (out / "w.gltf").string()}, 2, ".glb"},
        {"existing file", {"mesh", id, "--density", "Low", "--out", (out / name).string()}, 2, "--force"},
        {"existing folder entry", {"mesh", id, "--density", "Low", "--out", out.string()}, 2, "--force"},
        {"no such skybox", {"mesh", "999999", "--out", (out / "none.glb").string()}, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto result = Run(c.arguments);
        EXPECT_EQ(result.status, c.status) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    }
    EXPECT_EQ(ReadFile(out / name), first);
    EXPECT_FALSE(std::filesystem::exists(out / "none.glb"));

    // --force replaces the file whole (a new depth scale gives other vertices).
    auto forced = Run({"mesh", id, "--density", "Low", "--depth-scale", "9", "--out", (out / name).string(), "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(ReadFile(out / name), first);
    EXPECT_EQ(support::GltfFile::Read(out / name).json["asset"]["extras"]["depth_scale"], 9.0);
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(out)) names.push_back(entry.path().filename());
    // Exactly one entry may remain: neither the refused runs nor the replacement may leave a
    // partial or temporary file behind.
    EXPECT_EQ(names, std::vector<std::string>{name});
}

}  // namespace
}  // namespace vellacor::cli::testing
