#pragma once
// A small reader of the glTF files the world export writes, for the tests: the GLB container
// (header, JSON chunk, BIN chunk) or a .gltf with its buffer and picture beside it, and typed
// copies of the accessors the export uses. It checks the container's framing as it goes, so a
// wrong length or chunk shows as a failure here rather than as garbage further on.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <nlohmann/json.hpp>

namespace support {

struct GltfFile {
    nlohmann::json json;
    std::vector<std::uint8_t> buffer;   // buffer 0
    std::vector<std::uint8_t> picture;  // image 0's bytes

    // Reads a .glb, or a .gltf and the files its addresses name. Throws std::runtime_error.
    static GltfFile Read(const std::filesystem::path& path);

    std::vector<glm::vec3> Vec3(int accessor) const;
    std::vector<glm::vec2> Vec2(int accessor) const;
    // Indices of any unsigned width, widened.
    std::vector<std::uint32_t> Indices(int accessor) const;
    int ComponentType(int accessor) const;
};

}  // namespace support
