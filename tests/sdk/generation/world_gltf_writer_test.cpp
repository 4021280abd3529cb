/*
 * Writes generated sphere meshes as glTF files into a temporary folder and reads them back to
 * check them. The sphere comes from TetrahedronMesh, can be reshaped in place by BakeDepth, and is
 * then wrapped in a GltfWorld that only points at it, so the mesh has to outlive the write.
 * ExpectFileMatches holds the file against that same mesh. Further tests cover the picture's
 * direction, refused or cancelled writes, and the verdict of a validator. Each test has a folder
 * of its own, so they do not depend on each other's files.
 */
#include "sdk/generation/world_gltf_writer.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

#include "engine/async/cancellation_token.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/io/io_error.hpp"
#include "sdk/generation/bake_depth.hpp"
#include "sdk/generation/mesh_density.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"
#include "tests/support/glb_reader.hpp"
#include "tests/support/gltf_validator.hpp"
#include "tests/support/temp_folder.hpp"

namespace vellacor {
namespace {

using engine::Ref;

std::vector<std::uint8_t> Panorama() {
    std::vector<std::uint8_t> rgb(64 * 32 * 3);
    // The pattern wraps at 256: i = 37 gives 259, stored as 3. What JPEG loses does not matter,
    // because the tests compare the encoded bytes and not the pixels.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 7);
    return engine::EncodeJpeg(rgb.data(), 64, 32, 3, 80);
}

// Depth rising from left to right and top to bottom: every vertex lands at its own radius.
Ref<engine::Texture2D> DepthMap() {
    std::vector<std::uint8_t> pixels;
    // Only green varies, and it stays within a byte: 40 at the first pixel, 40 + 31 * 4 + 15 * 5 =
    // 239 at the last. A steeper slope could pass 255 and wrap, which would break the steady rise.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) pixels.insert(pixels.end(), {0, std::uint8_t(40 + x * 4 + y * 5), 0});
    }
    return engine::Texture2D::FromPixels(32, 16, engine::TextureFormat::RGB24, std::move(pixels));
}

GltfWorld World(const engine::Mesh& mesh, const std::vector<std::uint8_t>& picture) {
    GltfWorld world;
    world.mesh = &mesh;
    world.picture = picture;
    world.name = "world";
    world.generator = "test";
    // Handed over as JSON text, but expected in the file as parsed members under asset.extras and
    // not as one string.
    world.extrasJson = R"({"prompt":"a quiet bay","style":"Fantasy","obfuscated_id":"abc"})";
    return world;
}

// Every figure of the file against the mesh it came from: counts, index width, bounds, the
// picture's bytes, and the handedness change (mirrored X, reversed winding, flipped t).
void ExpectFileMatches(const support::GltfFile& file, const engine::Mesh& mesh,
                       const std::vector<std::uint8_t>& picture, float radiusLimit) {
    const auto& primitive = file.json["meshes"][0]["primitives"][0];
    // Accessors are looked up through the attribute names, so these checks hold whatever order the
    // writer stores them in.
    const int position = primitive["attributes"]["POSITION"], normal = primitive["attributes"]["NORMAL"],
              texcoord = primitive["attributes"]["TEXCOORD_0"], index = primitive["indices"];
    std::vector<glm::vec3> positions = file.Vec3(position), normals = file.Vec3(normal);
    std::vector<glm::vec2> uvs = file.Vec2(texcoord);
    std::vector<std::uint32_t> indices = file.Indices(index);
    // Fatal, because the loops below index the mesh with the file's counts. A fatal assertion
    // leaves only this function; the calling test goes on with its own checks.
    ASSERT_EQ(positions.size(), mesh.VertexCount());
    ASSERT_EQ(indices.size(), mesh.Triangles(0).size());
    // 5125 is glTF's unsigned int and 5123 its unsigned short. The 16-bit value 65535 is reserved
    // for primitive restart, so 65535 vertices (highest index 65534) still fit the short type and
    // 65536 do not.
    EXPECT_EQ(file.ComponentType(index), mesh.VertexCount() > 65535 ? 5125 : 5123);
    EXPECT_EQ(file.picture, picture);

    // Start values far outside any radius used here, so the first vertex replaces both.
    glm::vec3 low(1e9f), high(-1e9f);
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const glm::vec3 source = mesh.Vertices()[i];
        // Exact comparison is possible because negating a float loses nothing and the file stores
        // floats. The same holds for t, where both sides come from the same subtraction.
        ASSERT_EQ(positions[i], glm::vec3(-source.x, source.y, source.z)) << i;
        ASSERT_EQ(uvs[i], glm::vec2(mesh.UV(0)[i].x, 1.0f - mesh.UV(0)[i].y)) << i;
        ASSERT_NEAR(glm::length(normals[i]), 1.0f, 1e-5f) << i;
        ASSERT_LE(glm::length(positions[i]), radiusLimit + 1e-4f) << i;
        low = glm::min(low, positions[i]);
        high = glm::max(high, positions[i]);
    }
    // glTF requires bounds on the POSITION accessor, and they have to describe the stored,
    // mirrored positions. Bounds taken from the source mesh would have minimum and maximum X
    // swapped and negated.
    const auto& accessor = file.json["accessors"][position];
    EXPECT_EQ(accessor["min"], (nlohmann::json{low.x, low.y, low.z}));
    EXPECT_EQ(accessor["max"], (nlohmann::json{high.x, high.y, high.z}));

    for (std::size_t t = 0; t < indices.size(); t += 3) {
        // The sum a + b + c points from the origin towards the triangle, so a negative product
        // means the face looks back at the origin. With a = (0,0,1), b = (0,1,1), c = (1,0,1) the
        // cross product is (0,0,-1), the sum (1,1,3) and the result -3. Reversing the winding
        // would give +3.
        const glm::vec3 a = positions[indices[t]], b = positions[indices[t + 1]], c = positions[indices[t + 2]];
        // Counter-clockwise front faces (glTF's rule) turned towards the viewer at the origin.
        ASSERT_LT(glm::dot(glm::cross(b - a, c - a), a + b + c), 0.0f) << "triangle " << t / 3;
        // The seam: no triangle's texture coordinates run back across the whole picture. Only the
        // few triangles at the very poles span every azimuth, in the app's sphere as here (the
        // coordinates are the app's, compared one by one above).
        const float poleDistance = std::max({std::abs(uvs[indices[t]].y - 0.5f), std::abs(uvs[indices[t + 1]].y - 0.5f),
                                             std::abs(uvs[indices[t + 2]].y - 0.5f)});
        // Skips a triangle as soon as one of its corners has t below 0.04 or above 0.96.
        if (poleDistance > 0.46f) continue;
        const float s0 = uvs[indices[t]].x, s1 = uvs[indices[t + 1]].x, s2 = uvs[indices[t + 2]].x;
        // Corners at 0.95, 0.98 and 1.02 span 0.07 and pass. If the last were stored as 0.02, the
        // span would be 0.96 and the whole picture would be squeezed into that triangle.
        ASSERT_LT(std::max({s0, s1, s2}) - std::min({s0, s1, s2}), 0.5f) << "triangle " << t / 3;
    }
}

TEST(WorldGltfWriterTest, FilesHoldTheMeshThePictureAndTheRecord) {
    const std::vector<std::uint8_t> picture = Panorama();
    struct Case {
        const char* name;
        int subdivisions;
        float depthScale;  // 0: no bake, the sphere of radius 3
        GltfFormat format;
        const char* file;
    } cases[] = {
        {"plain sphere, binary", 16, 0.0f, GltfFormat::Binary, "plain.glb"},
        {"Low, baked, binary", SubdivisionsFor(MeshDensity::Low), 5.0f, GltfFormat::Binary, "low.glb"},
        {"Medium, baked, 32-bit indices", SubdivisionsFor(MeshDensity::Medium), 10.0f, GltfFormat::Binary,
         "medium.glb"},
        {"three files, name needing escapes", 16, 3.0f, GltfFormat::Separate, "my world #1.gltf"},
    };
    // Shared by all cases, so each needs its own file name, and the listing at the end covers
    // everything the loop wrote.
    support::TempFolder folder("gltf");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto mesh = TetrahedronMesh::GenerateMesh(c.subdivisions);
        // Changes the mesh itself, so the comparison below is made against the baked vertices. The
        // depth scale then serves as the radius limit, in place of the plain sphere's 3.
        if (c.depthScale > 0) BakeDepth::BakeInPlace(*mesh, DepthMap(), c.depthScale);
        std::vector<double> reports;
        auto files = WorldGltfWriter::Write(World(*mesh, picture), folder / c.file, c.format,
                                            [&](double f) { reports.push_back(f); });
        // A binary file holds everything in one; the separate format gives the JSON, the buffer
        // and the picture.
        ASSERT_EQ(files.size(), c.format == GltfFormat::Binary ? 1u : 3u);
        for (const auto& f : files) EXPECT_TRUE(std::filesystem::exists(f)) << f;
        ASSERT_FALSE(reports.empty());
        // Progress may repeat a value but not fall back, and it has to end at exactly 1.0.
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_EQ(reports.back(), 1.0);

        auto file = support::GltfFile::Read(folder / c.file);
        ExpectFileMatches(file, *mesh, picture, c.depthScale > 0 ? c.depthScale : 3.0f);
        EXPECT_EQ(file.json["asset"]["version"], "2.0");
        EXPECT_EQ(file.json["asset"]["extras"]["prompt"], "a quiet bay");
        EXPECT_EQ(file.json["asset"]["extras"]["obfuscated_id"], "abc");
        const auto& material = file.json["materials"][0];
        EXPECT_TRUE(material["extensions"].contains("KHR_materials_unlit"));
        EXPECT_EQ(file.json["extensionsUsed"], nlohmann::json::array({"KHR_materials_unlit"}));
        // 10497 is REPEAT: a coordinate beyond 1 goes on from the picture's left edge, so 1.02
        // reads the same place as 0.02.
        EXPECT_EQ(file.json["samplers"][0]["wrapS"], 10497);
        EXPECT_FALSE(file.json["nodes"][0].contains("matrix"));  // the viewer at the origin
    }
    // Nothing but the files themselves: no temporary names left behind.
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"low.glb", "medium.glb", "my world #1.bin",
                                                         "my world #1.gltf", "my world #1.jpg", "plain.glb"}));
}

// The picture's direction in the file: looking along +Z with +Y up (glTF's frame), the panorama
// runs from left to right as in the app, u = 0.75 straight ahead and 0.5 to the left (+X).
TEST(WorldGltfWriterTest, PictureFacesTheSameWayAsInTheApp) {
    const std::vector<std::uint8_t> picture = Panorama();
    auto mesh = TetrahedronMesh::GenerateMesh(32);
    support::TempFolder folder("gltf");
    WorldGltfWriter::Write(World(*mesh, picture), folder / "w.glb", GltfFormat::Binary);
    auto file = support::GltfFile::Read(folder / "w.glb");
    // Takes accessors 0 and 2 by number, unlike ExpectFileMatches, so this test also depends on
    // positions being stored first and texture coordinates third.
    auto positions = file.Vec3(0);
    auto uvs = file.Vec2(2);
    struct Case {
        glm::vec3 direction;
        float s;
    } cases[] = {{{0, 0, 1}, 0.75f}, {{1, 0, 0}, 0.5f}, {{0, 0, -1}, 0.25f}};
    for (const auto& c : cases) {
        // Finds the vertex closest in angle to the direction: between unit vectors, the largest
        // dot product is the smallest angle. A vertex rarely lies exactly on the axis, hence the
        // tolerance of 0.02 below.
        std::size_t best = 0;
        for (std::size_t i = 0; i < positions.size(); ++i) {
            if (glm::dot(glm::normalize(positions[i]), c.direction) >
                glm::dot(glm::normalize(positions[best]), c.direction)) {
                best = i;
            }
        }
        EXPECT_NEAR(uvs[best].x, c.s, 0.02f) << c.direction.x << "," << c.direction.z;
        EXPECT_NEAR(uvs[best].y, 0.5f, 0.02f);
    }
}

TEST(WorldGltfWriterTest, RefusedWorldsAndFailedWritesLeaveNoFile) {
    const std::vector<std::uint8_t> picture = Panorama();
    const std::vector<std::uint8_t> notAPicture{'h', 'e', 'l', 'l', 'o'};
    auto mesh = TetrahedronMesh::GenerateMesh(2);
    engine::Mesh empty("empty");
    support::TempFolder folder("gltf");

    // The refused writes all aim at a.glb, and the folder listing at the end proves that none of
    // them left it behind.
    EXPECT_THROW(WorldGltfWriter::Write(World(empty, picture), folder / "a.glb", GltfFormat::Binary),
                 std::invalid_argument);
    // The helper takes a mesh by reference, so the missing mesh has to be put in afterwards.
    GltfWorld noMesh = World(*mesh, picture);
    noMesh.mesh = nullptr;
    EXPECT_THROW(WorldGltfWriter::Write(noMesh, folder / "a.glb", GltfFormat::Binary), std::invalid_argument);
    EXPECT_THROW(WorldGltfWriter::Write(World(*mesh, notAPicture), folder / "a.glb", GltfFormat::Binary),
                 std::invalid_argument);
    // The writer does not create a missing parent folder; this counts as an I/O error and not as a
    // bad argument.
    EXPECT_THROW(WorldGltfWriter::Write(World(*mesh, picture), folder / "missing/a.glb", GltfFormat::Binary),
                 engine::IoError);

    // Cancelled while writing: the file that was there stays as it was.
    std::filesystem::path existing = folder / "kept.glb";
    WorldGltfWriter::Write(World(*mesh, picture), existing, GltfFormat::Binary);
    const auto before = support::GltfFile::Read(existing).buffer;
    auto big = TetrahedronMesh::GenerateMesh(64);
    engine::CancellationTokenSource cancel;
    // Fires on the first report above 0.3, when the write is under way but not finished. Later
    // reports, if there are any, would just cancel again.
    auto cancelMidway = [&](double f) {
        if (f > 0.3) cancel.Cancel();
    };
    EXPECT_THROW(WorldGltfWriter::Write(World(*big, picture), existing, GltfFormat::Binary, cancelMidway,
                                        cancel.Token()),
                 engine::OperationCanceledError);
    // The token is already cancelled here, and the progress callback is empty, which the writer
    // has to accept.
    EXPECT_THROW(WorldGltfWriter::Write(World(*big, picture), folder / "other.gltf", GltfFormat::Separate, {},
                                        cancel.Token()),
                 engine::OperationCanceledError);
    // Together with the listing below, this shows that a cancelled write neither touches the old
    // contents nor leaves a partly written file next to them.
    EXPECT_EQ(support::GltfFile::Read(existing).buffer, before);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"kept.glb"});
}

// The Khronos validator finds nothing to say against a file of each density (Epic included: the
// largest file the app can make).
TEST(WorldGltfWriterTest, ValidatorReportsNoErrorsOrWarnings) {
    const std::vector<std::uint8_t> picture = Panorama();
    support::TempFolder folder("gltf");
    struct Case {
        MeshDensity density;
        GltfFormat format;
    } cases[] = {{MeshDensity::Low, GltfFormat::Binary},  {MeshDensity::Medium, GltfFormat::Binary},
                 {MeshDensity::High, GltfFormat::Binary}, {MeshDensity::Epic, GltfFormat::Binary},
                 {MeshDensity::Low, GltfFormat::Separate}};
    for (const auto& c : cases) {
        const int subdivisions = SubdivisionsFor(c.density);
        SCOPED_TRACE(subdivisions);
        // Low occurs twice with the same subdivision count, so it is the extension that keeps the
        // two paths apart.
        std::filesystem::path path = folder / ("world-" + std::to_string(subdivisions) +
                                               (c.format == GltfFormat::Binary ? ".glb" : ".gltf"));
        {
            // The inner block drops the mesh before the validator runs, so the largest mesh is not
            // held in memory during validation.
            auto mesh = TetrahedronMesh::GenerateMesh(subdivisions);
            BakeDepth::BakeInPlace(*mesh, DepthMap(), 7.0f);
            WorldGltfWriter::Write(World(*mesh, picture), path, c.format);
        }
        support::GltfValidation validation = support::ValidateGltf(path);
        // Skipping returns from the whole test, so without the validator only the first density is
        // written and nothing is judged.
        if (!validation.available) GTEST_SKIP() << validation.unavailableReason;
        EXPECT_EQ(validation.errors, 0) << validation.report;
        EXPECT_EQ(validation.warnings, 0) << validation.report;
        // Removes the side files of the separate format too, so the folder does not gather the
        // output of all five cases.
        for (const auto& f : WorldGltfWriter::FilesFor(path, c.format, picture)) std::filesystem::remove(f);
    }
}

}  // namespace
}  // namespace vellacor
