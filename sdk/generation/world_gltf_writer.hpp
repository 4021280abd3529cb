#pragma once
// Writes a generated world as a glTF 2.0 file: the depth-mesh sphere as one mesh (positions,
// normals, texture coordinates, indices), the panorama as its base-colour texture exactly as it
// was downloaded, an unlit material, the viewer at the origin. Binary (.glb) or the three-file
// form (.gltf + .bin + the picture).
//
// The engine is left-handed (+X right, +Y up, +Z forward); glTF is right-handed with +Y up.
// Mirroring X keeps what the viewer at the origin sees and flips every triangle's winding, so
// indices are written in reverse order per triangle: the faces stay turned towards the viewer.
// Texture rows start at the top in glTF and at the bottom in the engine, so t = 1 - v.
//
// The writer streams: vertex data goes from the mesh through one small staging buffer into the
// file, never into a second in-memory copy. Files appear whole or not at all (written under a
// temporary name in the same folder and renamed into place).

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/render/mesh.hpp"

namespace vellacor {

enum class GltfFormat { Binary, Separate };

// What goes into the file. The mesh and the picture are borrowed for the duration of Write.
struct GltfWorld {
    const engine::Mesh* mesh = nullptr;
    std::span<const std::uint8_t> picture;  // JPEG or PNG bytes, embedded unchanged
    std::string name;                       // the scene, node and mesh name
    std::string generator;                  // asset.generator
    // Free-form facts about the world written to asset.extras (the record's prompt, style, id).
    std::string extrasJson = "{}";
};

class WorldGltfWriter {
public:
    // Progress from 0 to 1 as the file is written; called from the writing thread.
    using Progress = std::function<void(double)>;

    // Writes `world` to `path` (for Separate: `path` is the .gltf; the .bin and the picture go
    // beside it, named after its stem). Replaces existing files. Returns every file written.
    // Throws std::invalid_argument for a world that cannot be written (no mesh, no triangles,
    // a picture that is neither JPEG nor PNG, data beyond glTF's 4 GiB), engine::IoError when a
    // file cannot be written, and the token's cancellation error; nothing is left behind then.
    static std::vector<std::filesystem::path> Write(const GltfWorld& world, const std::filesystem::path& path,
                                                    GltfFormat format, const Progress& progress = {},
                                                    engine::CancellationToken token = {});

    // The files Write would make for `path`, in the order it returns them.
    static std::vector<std::filesystem::path> FilesFor(const std::filesystem::path& path, GltfFormat format,
                                                       std::span<const std::uint8_t> picture);
};

}  // namespace vellacor
