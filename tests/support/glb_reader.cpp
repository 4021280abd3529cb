/*
 * Loads an exported model into memory and hands out typed copies of its accessors. Read takes one
 * of two paths by file extension, separate files or one framed container, and both fill the same
 * three members, so the accessor methods need not know which it was. Vec3, Vec2 and Indices share
 * one copy routine that goes from accessor to view to buffer; they need a GltfFile that Read has
 * filled.
 */
#include "tests/support/glb_reader.hpp"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace support {
namespace {

std::vector<std::uint8_t> Bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path.string());
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bounds check comes first, so a truncated file ends in an error that names the offset. The
// bytes are taken in the host's order, which has to be little-endian as GLB is.
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    if (at + 4 > bytes.size()) throw std::runtime_error("GLB cut short at byte " + std::to_string(at));
    std::uint32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Turns percent escapes back into bytes: "my%20world.bin" gives "my world.bin". A percent sign
// with fewer than two characters after it stays as it is.
std::string Unescape(const std::string& uri) {
    std::string out;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size()) {
            out += char(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += uri[i];
        }
    }
    return out;
}

}  // namespace

GltfFile GltfFile::Read(const std::filesystem::path& path) {
    GltfFile file;
    std::vector<std::uint8_t> bytes = Bytes(path);
    if (path.extension() == ".gltf") {
        file.json = nlohmann::json::parse(bytes.begin(), bytes.end());
        file.buffer = Bytes(path.parent_path() / Unescape(file.json["buffers"][0]["uri"].get<std::string>()));
        file.picture = Bytes(path.parent_path() / Unescape(file.json["images"][0]["uri"].get<std::string>()));
    } else {
        if (U32(bytes, 0) != 0x46546C67 || U32(bytes, 4) != 2) throw std::runtime_error("not a GLB 2 file");
        if (U32(bytes, 8) != bytes.size()) throw std::runtime_error("GLB length is not the file's size");
        const std::uint32_t jsonLength = U32(bytes, 12);
        if (U32(bytes, 16) != 0x4E4F534A || jsonLength % 4 != 0) throw std::runtime_error("bad JSON chunk");
        // The JSON text starts at byte 20, so with a jsonLength of 100 the BIN chunk has its
        // length at 120, its type at 124 and its data from 128.
        const std::size_t bin = 20 + std::size_t(jsonLength);
        const std::uint32_t binLength = U32(bytes, bin);
        // The BIN chunk has to end exactly where the file does, so trailing bytes or a further
        // chunk are refused.
        if (U32(bytes, bin + 4) != 0x004E4942 || binLength % 4 != 0 || bin + 8 + binLength != bytes.size()) {
            throw std::runtime_error("bad BIN chunk");
        }
        file.json = nlohmann::json::parse(bytes.begin() + 20, bytes.begin() + std::ptrdiff_t(bin));
        file.buffer.assign(bytes.begin() + std::ptrdiff_t(bin + 8), bytes.end());
        // In a GLB the picture is a slice of the buffer, so the buffer has to be filled before
        // this.
        const auto& view = file.json["bufferViews"][file.json["images"][0]["bufferView"].get<int>()];
        const std::size_t offset = view["byteOffset"], length = view["byteLength"];
        file.picture.assign(file.buffer.begin() + std::ptrdiff_t(offset),
                            file.buffer.begin() + std::ptrdiff_t(offset + length));
    }
    // The match is exact on both paths: padding in a BIN chunk that byteLength leaves out is
    // refused too.
    if (file.buffer.size() != file.json["buffers"][0]["byteLength"].get<std::size_t>()) {
        throw std::runtime_error("buffer length differs from its byteLength");
    }
    return file;
}

namespace {
// T has to be exactly componentSize * components bytes, as the copy is one block: 24 vec3 take 24
// * 4 * 3 = 288 bytes. Elements are read as tightly packed.
template <class T>
std::vector<T> Copy(const GltfFile& file, int accessor, std::size_t componentSize, int components) {
    const auto& a = file.json["accessors"][accessor];
    const auto& view = file.json["bufferViews"][a["bufferView"].get<int>()];
    const std::size_t count = a["count"], offset = view["byteOffset"].get<std::size_t>() + a.value("byteOffset", 0u);
    const std::size_t bytes = count * componentSize * std::size_t(components);
    if (bytes > view["byteLength"].get<std::size_t>() || offset + bytes > file.buffer.size()) {
        throw std::runtime_error("accessor " + std::to_string(accessor) + " runs past its view");
    }
    std::vector<T> out(count);
    std::memcpy(out.data(), file.buffer.data() + offset, bytes);
    return out;
}
}  // namespace

std::vector<glm::vec3> GltfFile::Vec3(int accessor) const { return Copy<glm::vec3>(*this, accessor, 4, 3); }
std::vector<glm::vec2> GltfFile::Vec2(int accessor) const { return Copy<glm::vec2>(*this, accessor, 4, 2); }
int GltfFile::ComponentType(int accessor) const { return json["accessors"][accessor]["componentType"]; }

std::vector<std::uint32_t> GltfFile::Indices(int accessor) const {
    if (ComponentType(accessor) == 5125) return Copy<std::uint32_t>(*this, accessor, 4, 1);
    if (ComponentType(accessor) != 5123) throw std::runtime_error("unexpected index type");
    // Has to be read at its stored width first, then widened value by value; copying straight into
    // 32-bit elements would merge neighbouring indices.
    std::vector<std::uint16_t> narrow = Copy<std::uint16_t>(*this, accessor, 2, 1);
    return {narrow.begin(), narrow.end()};
}

}  // namespace support
