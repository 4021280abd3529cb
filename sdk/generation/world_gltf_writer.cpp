/*
 * Writes a textured mesh as glTF 2.0, either as one .glb or as a .gltf with its .bin and picture
 * beside it. Write validates the world first, then Plan fixes the byte offsets of the buffer,
 * Document describes them in JSON, and WriteMeshData streams the data in that same order. The
 * three must agree, since nothing checks the offsets against the bytes written. Output goes
 * through StagedFile, which needs Close before Publish and removes its temporary file if an
 * exception comes in between. Pacer reports progress and turns cancellation into such an
 * exception.
 */
#include "sdk/generation/world_gltf_writer.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <glm/common.hpp>
#include <nlohmann/json.hpp>

#include "engine/io/image_codec.hpp"
#include "engine/io/io_error.hpp"

namespace vellacor {
namespace {

using Json = nlohmann::ordered_json;

// glTF's numbers for the few enumerations used here.
constexpr int kFloat = 5126, kUnsignedShort = 5123, kUnsignedInt = 5125;
constexpr int kArrayBuffer = 34962, kElementArrayBuffer = 34963;
constexpr int kLinear = 9729, kLinearMipmapLinear = 9987, kRepeat = 10497, kClampToEdge = 33071;
// Written as raw 32-bit words, so on a little-endian machine the bytes in the file read "glTF",
// "JSON" and "BIN" followed by a zero.
constexpr std::uint32_t kGlbMagic = 0x46546C67, kJsonChunk = 0x4E4F534A, kBinChunk = 0x004E4942;
// Vertices converted per write: 12 KiB .. 24 KiB of staging, whatever the mesh's size.
constexpr std::size_t kStagingVertices = 2048;

// Rounds up to a multiple of four: 13 gives 16, and 16 stays 16.
std::uint64_t Pad4(std::uint64_t n) { return (n + 3) & ~std::uint64_t(3); }

std::string ErrnoText() { return std::strerror(errno); }

// A file written under a temporary name in its final folder and renamed into place by Commit();
// removed if it is never committed. Writes go through stdio's buffer.
class StagedFile {
public:
    // O_EXCL refuses a name that already exists, and each attempt draws a new serial, so two
    // exports to one path do not share a temporary file. A name looks like
    // "world.glb.partial-812-0". Keeping it in the target's folder lets rename() work within one
    // file system.
    explicit StagedFile(std::filesystem::path path) : path_(std::move(path)) {
        // open() with 0666 lets the umask decide, as for any document the user saves.
        static std::atomic<unsigned> serial{0};
        int fd = -1;
        for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
            temp_ = path_.string() + ".partial-" + std::to_string(::getpid()) + "-" + std::to_string(serial++);
            fd = ::open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            // Only a name clash is worth another attempt; a missing folder or a denied permission
            // would fail the same way each time.
            if (fd < 0 && errno != EEXIST) break;
        }
        if (fd < 0) {
            std::string reason = ErrnoText();
            temp_.clear();
            throw engine::IoError("Cannot write \"" + path_.string() + "\": " + reason);
        }
        file_ = ::fdopen(fd, "wb");
        if (!file_) {
            ::close(fd);
            // The destructor does not run for an object whose constructor throws, so the temporary
            // file has to be removed here.
            Discard();
            throw engine::IoError("Cannot write \"" + path_.string() + "\": " + ErrnoText());
        }
        // Must come before the first write. With a 1 MiB buffer a full disk may show up only in a
        // later write or in Close.
        std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
    }
    ~StagedFile() { Discard(); }
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    void Write(const void* data, std::size_t bytes) {
        if (bytes == 0) return;
        if (std::fwrite(data, 1, bytes, file_) != bytes) Fail();
        written_ += bytes;
    }
    // `bytes` must not exceed 4, the size of the arrays read here; callers pass the remainder of a
    // Pad4, which is 0 to 3. Any fill other than a space writes zeros.
    void Zeros(std::size_t bytes, char fill = '\0') {
        static constexpr std::array<char, 4> kZeros{};
        static constexpr std::array<char, 4> kSpaces{' ', ' ', ' ', ' '};
        Write(fill == ' ' ? kSpaces.data() : kZeros.data(), bytes);
    }
    std::uint64_t Written() const { return written_; }

    // Flushes, syncs and closes; the rename comes with Publish so that several files of one
    // world appear together.
    void Close() {
        // fflush hands stdio's buffer to the system and fsync then pushes it to the device; in the
        // other order the buffered tail would miss the sync.
        if (std::fflush(file_) != 0 || ::fsync(::fileno(file_)) != 0) Fail();
        std::FILE* file = file_;
        // Cleared before fclose, because the stream is gone even when fclose reports an error, and
        // Discard would otherwise close it a second time.
        file_ = nullptr;
        if (std::fclose(file) != 0) Fail();
    }
    void Publish() {
        // Call after Close, when all bytes have left the buffer. An existing file at the final
        // path is replaced in one step.
        if (::rename(temp_.c_str(), path_.c_str()) != 0) Fail();
        temp_.clear();
    }

private:
    // Does no cleanup itself: the exception unwinds the owner's scope, and the destructor removes
    // the temporary file.
    [[noreturn]] void Fail() {
        std::string reason = ErrnoText();
        throw engine::IoError("Cannot write \"" + path_.string() + "\": " + reason);
    }
    void Discard() noexcept {
        if (file_) std::fclose(file_);
        file_ = nullptr;
        if (!temp_.empty()) ::unlink(temp_.c_str());
        temp_.clear();
    }

    std::filesystem::path path_;
    // Empty means there is nothing to unlink; Publish clears it so that the destructor leaves the
    // renamed file alone.
    std::string temp_;
    std::FILE* file_ = nullptr;
    std::uint64_t written_ = 0;
};

// Where each part lies in the binary buffer.
struct Layout {
    std::size_t vertices = 0, indices = 0;
    bool wideIndices = false;
    // Offsets count from the start of the binary buffer, not of the .glb file. indexBytes is the
    // length without padding.
    std::uint64_t positions = 0, normals = 0, texcoords = 0, indexData = 0, indexBytes = 0;
    std::uint64_t picture = 0;     // offset of the picture (Binary only)
    std::uint64_t meshBytes = 0;   // end of the index data, padded
    std::uint64_t bufferBytes = 0; // the whole buffer, padded
};

// A vertex takes 32 bytes: 12 for the position, 12 for the normal, 8 for the texture coordinate.
// With 5 vertices, 9 indices and a 10-byte picture, normals start at 60, texcoords at 120 and
// indices at 160; 18 index bytes end at 178, padded to 180. The picture starts there, and the
// buffer is 192 bytes long with it or 180 without.
Layout Plan(const engine::Mesh& mesh, std::size_t pictureBytes, bool embedPicture) {
    Layout layout;
    layout.vertices = mesh.VertexCount();
    layout.indices = mesh.Triangles(0).size();
    // 65,535 is the restart index of 16-bit strips: 16-bit indices only while it cannot occur.
    layout.wideIndices = layout.vertices > 65535;
    const std::uint64_t n = layout.vertices;
    layout.positions = 0;
    layout.normals = n * 12;
    layout.texcoords = n * 24;
    layout.indexData = n * 32;
    // 65,535 vertices are numbered up to 65,534 and still use 2 bytes per index; one vertex more
    // switches to 4.
    layout.indexBytes = std::uint64_t(layout.indices) * (layout.wideIndices ? 4 : 2);
    layout.meshBytes = Pad4(layout.indexData + layout.indexBytes);
    layout.picture = layout.meshBytes;
    layout.bufferBytes = embedPicture ? Pad4(layout.meshBytes + pictureBytes) : layout.meshBytes;
    return layout;
}

struct PictureKind {
    std::string mimeType;
    std::string extension;
};

// Judges the picture by its bytes, not by a file name, and throws for anything a glTF image entry
// here could not name.
PictureKind KindOf(std::span<const std::uint8_t> picture) {
    switch (engine::DetectImageType(picture)) {
        case engine::ImageFileType::Jpeg: return {"image/jpeg", ".jpg"};
        case engine::ImageFileType::Png: return {"image/png", ".png"};
        case engine::ImageFileType::Unknown: break;
    }
    throw std::invalid_argument("The panorama is neither a JPEG nor a PNG picture.");
}

// RFC 3986: everything but the unreserved characters is escaped in a relative address.
std::string UriEscape(const std::string& name) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    // The unsigned type keeps c >> 4 within 0 to 15 for bytes above 127. "my world.bin" becomes
    // "my%20world.bin", and a two-byte UTF-8 letter becomes two escapes.
    for (unsigned char c : name) {
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += char(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Mirrors x, so (1, 2, 3) becomes (-1, 2, 3). This changes the handedness, so positions, normals
// and bounds must all pass through here and the triangle winding must be reversed to match.
glm::vec3 ToGltf(const glm::vec3& p) { return {-p.x, p.y, p.z}; }

// Entries refer to each other by array position, so reordering views, accessors or attributes
// means changing the numbers that point at them. Empty addresses select the embedded form.
Json Document(const GltfWorld& world, const Layout& layout, const PictureKind& kind,
              std::span<const std::uint8_t> picture, const std::string& binUri, const std::string& pictureUri) {
    const engine::Mesh& mesh = *world.mesh;
    // Starting from the opposite extremes makes the first vertex set both bounds. lowest() is
    // needed because min() of a float is a tiny positive number. CheckWorld has already ruled out
    // an empty mesh.
    glm::vec3 low(std::numeric_limits<float>::max()), high(std::numeric_limits<float>::lowest());
    for (const glm::vec3& v : mesh.Vertices()) {
        glm::vec3 p = ToGltf(v);
        low = glm::min(low, p);
        high = glm::max(high, p);
    }
    Json extras = Json::parse(world.extrasJson);
    Json asset{{"version", "2.0"}, {"generator", world.generator}};
    if (!extras.empty()) asset["extras"] = std::move(extras);

    // A buffer without an address stands for the binary chunk of the .glb; the separate form names
    // its .bin instead.
    Json buffer{{"byteLength", layout.bufferBytes}};
    if (!binUri.empty()) buffer = Json{{"uri", binUri}, {"byteLength", layout.bufferBytes}};

    Json views = Json::array({
        {{"buffer", 0}, {"byteOffset", layout.positions}, {"byteLength", layout.vertices * 12}, {"target", kArrayBuffer}},
        {{"buffer", 0}, {"byteOffset", layout.normals}, {"byteLength", layout.vertices * 12}, {"target", kArrayBuffer}},
        {{"buffer", 0}, {"byteOffset", layout.texcoords}, {"byteLength", layout.vertices * 8}, {"target", kArrayBuffer}},
        {{"buffer", 0}, {"byteOffset", layout.indexData}, {"byteLength", layout.indexBytes}, {"target", kElementArrayBuffer}},
    });
    Json image{{"name", world.name}};
    if (pictureUri.empty()) {
        views.push_back({{"buffer", 0}, {"byteOffset", layout.picture}, {"byteLength", picture.size()}});
        // The picture's view follows the four mesh views, which gives it index 4. It has no
        // target, as it holds neither vertices nor indices.
        image["bufferView"] = 4;
        image["mimeType"] = kind.mimeType;
    } else {
        image["uri"] = pictureUri;
    }

    Json doc;
    doc["asset"] = std::move(asset);
    // Listed as used but not as required, so a viewer that does not know the extension may still
    // open the file and fall back to the metallic-roughness values.
    doc["extensionsUsed"] = Json::array({"KHR_materials_unlit"});
    doc["scene"] = 0;
    doc["scenes"] = Json::array({{{"name", world.name}, {"nodes", Json::array({0})}}});
    doc["nodes"] = Json::array({{{"name", world.name}, {"mesh", 0}}});
    doc["meshes"] = Json::array({{{"name", world.name},
                                  {"primitives", Json::array({{{"attributes", {{"POSITION", 0}, {"NORMAL", 1}, {"TEXCOORD_0", 2}}},
                                                               {"indices", 3},
                                                               {"material", 0}}})}}});
    // Both sides are drawn, as the app draws the sphere: a viewer who steps outside still sees it.
    doc["materials"] = Json::array({{{"name", world.name},
                                     {"pbrMetallicRoughness",
                                      {{"baseColorTexture", {{"index", 0}}}, {"metallicFactor", 0.0}, {"roughnessFactor", 1.0}}},
                                     {"doubleSided", true},
                                     {"extensions", {{"KHR_materials_unlit", Json::object()}}}}});
    doc["textures"] = Json::array({{{"sampler", 0}, {"source", 0}}});
    // Around the horizon the picture repeats (the seam's triangles run past u = 1); at the poles
    // it stops, as the app samples it.
    doc["samplers"] = Json::array({{{"magFilter", kLinear}, {"minFilter", kLinearMipmapLinear}, {"wrapS", kRepeat},
                                    {"wrapT", kClampToEdge}}});
    doc["images"] = Json::array({std::move(image)});
    // glTF demands min and max for positions, and they must describe the mirrored values. Counts
    // are in elements, not bytes, and the index type has to follow the same wideIndices flag as
    // the writing.
    doc["accessors"] = Json::array({
        {{"bufferView", 0}, {"componentType", kFloat}, {"count", layout.vertices}, {"type", "VEC3"},
         {"min", {low.x, low.y, low.z}}, {"max", {high.x, high.y, high.z}}},
        {{"bufferView", 1}, {"componentType", kFloat}, {"count", layout.vertices}, {"type", "VEC3"}},
        {{"bufferView", 2}, {"componentType", kFloat}, {"count", layout.vertices}, {"type", "VEC2"}},
        {{"bufferView", 3}, {"componentType", layout.wideIndices ? kUnsignedInt : kUnsignedShort},
         {"count", layout.indices}, {"type", "SCALAR"}},
    });
    doc["bufferViews"] = std::move(views);
    doc["buffers"] = Json::array({std::move(buffer)});
    return doc;
}

// Reports progress about every percent and checks for cancellation between chunks.
class Pacer {
public:
    // The minimum of 1 keeps the division in Advance defined. `progress` is held by reference, so
    // the callable must outlive the Pacer.
    Pacer(std::uint64_t total, const WorldGltfWriter::Progress& progress, engine::CancellationToken token)
        : total_(std::max<std::uint64_t>(total, 1)), progress_(progress), token_(std::move(token)) {}
    void Advance(std::uint64_t bytes) {
        token_.ThrowIfCancellationRequested();
        done_ += bytes;
        // Compares the bytes since the last report with a hundredth of the total. For a total of
        // 1,000,000, chunks of 4,096 bytes lead to a report at every third one: 8,192 is still
        // below 10,000, 12,288 is not.
        if (progress_ && (done_ - reported_) * 100 >= total_) {
            reported_ = done_;
            progress_(std::min(1.0, double(done_) / double(total_)));
        }
    }
    // Padding is never counted in Advance, so the sum can end slightly short of the total; this
    // makes the last report exactly 1.
    void Finish() {
        if (progress_) progress_(1.0);
    }

private:
    std::uint64_t total_, done_ = 0, reported_ = 0;
    const WorldGltfWriter::Progress& progress_;
    engine::CancellationToken token_;
};

// Converts `count` items in chunks through a small staging array and writes them.
template <class Out, class Convert>
void Stream(StagedFile& file, Pacer& pacer, std::size_t count, Convert&& convert) {
    // 5,000 items go out as 2,048, 2,048 and 904. With a count of 0 the loop does not run, so the
    // empty array never serves as a step. `convert` gets the index within the whole sequence, not
    // within the chunk.
    std::vector<Out> staging(std::min(count, kStagingVertices));
    for (std::size_t begin = 0; begin < count; begin += staging.size()) {
        std::size_t n = std::min(staging.size(), count - begin);
        for (std::size_t i = 0; i < n; ++i) staging[i] = convert(begin + i);
        file.Write(staging.data(), n * sizeof(Out));
        pacer.Advance(n * sizeof(Out));
    }
}

// Writes strictly forward without seeking, so the order of the streams must be the order of the
// offsets in Plan.
void WriteMeshData(StagedFile& file, Pacer& pacer, const engine::Mesh& mesh, const Layout& layout) {
    std::span<const glm::vec3> positions = mesh.Vertices();
    std::span<const glm::vec3> normals = mesh.Normals();
    std::span<const glm::vec2> uvs = mesh.UV(0);
    std::span<const std::uint32_t> indices = mesh.Triangles(0);
    const bool haveNormals = normals.size() == positions.size();

    Stream<glm::vec3>(file, pacer, layout.vertices, [&](std::size_t i) { return ToGltf(positions[i]); });
    Stream<glm::vec3>(file, pacer, layout.vertices, [&](std::size_t i) {
        // Unit length within float rounding whatever the mesh holds; a vertex without a usable
        // normal faces the centre, as every face of the sphere does.
        glm::vec3 n = haveNormals ? ToGltf(normals[i]) : glm::vec3(0.0f);
        float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // The negated comparison catches NaN as well as zero length. A vertex at (0, 0, 3) without
        // a normal gets (0, 0, -3), which is then scaled to (0, 0, -1).
        if (!(length > 1e-12f) || !std::isfinite(length)) {
            n = -ToGltf(positions[i]);
            length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
            // A vertex at the origin has no direction towards the centre, so it takes the up axis.
            if (!(length > 1e-12f)) return glm::vec3(0.0f, 1.0f, 0.0f);
        }
        return n / length;
    });
    // glTF counts v from the top of the picture, so 0.25 is written as 0.75; u passes through
    // unchanged, even beyond 1.
    Stream<glm::vec2>(file, pacer, layout.vertices, [&](std::size_t i) { return glm::vec2(uvs[i].x, 1.0f - uvs[i].y); });
    // Winding reversed per triangle (0, 2, 1): the mirror in ToGltf turned it.
    auto index = [&](std::size_t i) {
        // Indices 3, 4, 5 are read from places 3, 5, 4. The triangle is found from the index in
        // the whole list because a chunk of 2,048 can end in the middle of one.
        std::size_t corner = i % 3;
        std::size_t base = i - corner;
        return indices[base + (corner == 0 ? 0 : 3 - corner)];
    };
    if (layout.wideIndices) {
        Stream<std::uint32_t>(file, pacer, layout.indices, index);
    } else {
        Stream<std::uint16_t>(file, pacer, layout.indices, [&](std::size_t i) { return std::uint16_t(index(i)); });
    }
    // The gap is 0 or 2 bytes: a single triangle with 16-bit indices takes 6 bytes and needs 2
    // more.
    file.Zeros(std::size_t(layout.meshBytes - layout.indexData - layout.indexBytes));
}

// Runs before any file is created. WriteMeshData relies on it when it reads a texture coordinate
// per vertex and whole groups of three indices.
void CheckWorld(const GltfWorld& world) {
    if (!world.mesh) throw std::invalid_argument("There is no mesh to write.");
    const engine::Mesh& mesh = *world.mesh;
    if (mesh.VertexCount() == 0 || mesh.Triangles(0).size() < 3 || mesh.Triangles(0).size() % 3 != 0) {
        throw std::invalid_argument("The mesh \"" + mesh.Name() + "\" has no triangles to write.");
    }
    if (mesh.UV(0).size() != mesh.VertexCount()) {
        throw std::invalid_argument("The mesh \"" + mesh.Name() + "\" has no texture coordinates.");
    }
    // One infinite or NaN coordinate would spoil the bounds in the document, and JSON has no
    // number for either.
    for (const glm::vec3& v : mesh.Vertices()) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            throw std::invalid_argument("The mesh \"" + mesh.Name() + "\" has a vertex that is not a number.");
        }
    }
}

// Replaces the last extension only: "my.world.gltf" with ".bin" gives "my.world.bin".
std::filesystem::path Beside(const std::filesystem::path& path, const std::string& extension) {
    std::filesystem::path other = path;
    other.replace_extension(extension);
    return other;
}

}  // namespace

std::vector<std::filesystem::path> WorldGltfWriter::FilesFor(const std::filesystem::path& path, GltfFormat format,
                                                             std::span<const std::uint8_t> picture) {
    if (format == GltfFormat::Binary) return {path};
    // Write picks these by position: document, buffer, picture.
    return {path, Beside(path, ".bin"), Beside(path, KindOf(picture).extension)};
}

std::vector<std::filesystem::path> WorldGltfWriter::Write(const GltfWorld& world, const std::filesystem::path& path,
                                                          GltfFormat format, const Progress& progress,
                                                          engine::CancellationToken token) {
    CheckWorld(world);
    const PictureKind kind = KindOf(world.picture);
    const bool binary = format == GltfFormat::Binary;
    const Layout layout = Plan(*world.mesh, world.picture.size(), binary);
    const std::vector<std::filesystem::path> files = FilesFor(path, format, world.picture);

    // File names without folders, so the three files can be moved together and still find each
    // other.
    const std::string binUri = binary ? "" : UriEscape(files[1].filename().string());
    const std::string pictureUri = binary ? "" : UriEscape(files[2].filename().string());
    std::string json = Document(world, layout, kind, world.picture, binUri, pictureUri).dump(binary ? -1 : 2);
    const std::uint64_t jsonBytes = Pad4(json.size());
    // A 12-byte header, then two chunks with 8 bytes of header each. JSON of 1,001 bytes padded to
    // 1,004 and a buffer of 192 make 1,224. The lengths are stored in 32 bits, hence the limit
    // below.
    const std::uint64_t total = binary ? 12 + 8 + jsonBytes + 8 + layout.bufferBytes : layout.bufferBytes;
    if (total > std::numeric_limits<std::uint32_t>::max()) {
        throw std::invalid_argument("The world needs " + std::to_string(total) +
                                    " bytes, beyond the 4 GiB a glTF binary file can hold.");
    }
    Pacer pacer(layout.meshBytes + world.picture.size(), progress, token);

    if (binary) {
        StagedFile file(path);
        const std::array<std::uint32_t, 5> head{kGlbMagic, 2, std::uint32_t(total), std::uint32_t(jsonBytes), kJsonChunk};
        file.Write(head.data(), sizeof(head));
        file.Write(json.data(), json.size());
        // The JSON chunk is padded with spaces, which a parser skips as whitespace; zero bytes
        // would not be valid there.
        file.Zeros(std::size_t(jsonBytes - json.size()), ' ');
        const std::array<std::uint32_t, 2> bin{std::uint32_t(layout.bufferBytes), kBinChunk};
        file.Write(bin.data(), sizeof(bin));
        WriteMeshData(file, pacer, *world.mesh, layout);
        file.Write(world.picture.data(), world.picture.size());
        file.Zeros(std::size_t(layout.bufferBytes - layout.meshBytes - world.picture.size()));
        // The last point at which cancellation can strike; the file still has its temporary name
        // and is removed.
        pacer.Advance(world.picture.size());
        file.Close();
        file.Publish();
    } else {
        StagedFile bin(files[1]);
        WriteMeshData(bin, pacer, *world.mesh, layout);
        // All three files are closed before the first is published, so a full disk is noticed
        // while none of them has its final name.
        bin.Close();
        StagedFile picture(files[2]);
        picture.Write(world.picture.data(), world.picture.size());
        pacer.Advance(world.picture.size());
        picture.Close();
        StagedFile gltf(files[0]);
        gltf.Write(json.data(), json.size());
        gltf.Write("\n", 1);
        gltf.Close();
        // The document last: a reader never finds a .gltf whose buffer is still missing.
        bin.Publish();
        picture.Publish();
        gltf.Publish();
    }
    pacer.Finish();
    return files;
}

}  // namespace vellacor
