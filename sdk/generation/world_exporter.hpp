#pragma once
// A generated world saved as a glTF file: the panorama and the depth map come through the
// download cache, the sphere is the one the app shows at the chosen density (TetrahedronMesh,
// baked by the depth map at the chosen depth scale), and WorldGltfWriter streams it to disk.
// Used by the `vellacor mesh` command and the app's "Export world (.glb)" entries.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/progress.hpp"
#include "engine/async/task.hpp"
#include "engine/render/texture_2d.hpp"
#include "sdk/generation/mesh_density.hpp"
#include "sdk/generation/world_gltf_writer.hpp"
#include "sdk/skybox/skybox_info.hpp"

namespace vellacor {

struct WorldExportOptions {
    MeshDensity density = MeshDensity::Medium;
    float depthScale = 3.0f;  // the app's default, within its slider's 3 to 10
    GltfFormat format = GltfFormat::Binary;
    std::filesystem::path path;  // the .glb (or .gltf) to write
};

// Where an export is: a line for the user and, while writing, how far (0 to 1; -1 otherwise).
struct WorldExportProgress {
    std::string stage;
    double fraction = -1.0;
};

struct WorldExportResult {
    std::vector<std::filesystem::path> files;  // the .glb, or the .gltf, .bin and picture
    std::size_t vertices = 0;
    std::size_t triangles = 0;
    std::uint64_t bytes = 0;  // of every file together
    bool depthBaked = false;  // false: the record has no depth map, the sphere keeps radius 3
};

class WorldExporter {
public:
    static constexpr float kMinDepthScale = 3.0f;
    static constexpr float kMaxDepthScale = 10.0f;

    // Downloads what `skybox` needs on the main thread, then builds and writes on a worker.
    // Throws std::invalid_argument for a record without a panorama or a depth scale outside
    // kMinDepthScale..kMaxDepthScale, RestException for a failed download, engine::ImageError
    // for a panorama that does not decode, engine::IoError when a file cannot be written, and
    // cancellation when `token` is cancelled (no file is left behind).
    static engine::Task<WorldExportResult> ExportAsync(SkyboxInfoPtr skybox, WorldExportOptions options,
                                                       std::shared_ptr<engine::IProgress<WorldExportProgress>> progress,
                                                       bool debug, engine::CancellationToken token);

    // The building and writing alone, on the calling thread: `picture` is the panorama's file
    // as downloaded, `depthMap` a readable depth texture or none (no bake).
    static WorldExportResult Build(const SkyboxInfo& skybox, std::span<const std::uint8_t> picture,
                                   const engine::Ref<engine::Texture2D>& depthMap, const WorldExportOptions& options,
                                   const std::shared_ptr<engine::IProgress<WorldExportProgress>>& progress,
                                   engine::CancellationToken token);

    // "vellacor-<id>-<density>.glb" (or .gltf): a plain name whatever the service's texts hold.
    static std::string DefaultFileName(const SkyboxInfo& skybox, MeshDensity density, GltfFormat format);
    // "Low", "Medium", "High", "Epic".
    static std::string DensityName(MeshDensity density);
    // Case-insensitive; false for any other name.
    static bool TryParseDensity(std::string_view name, MeshDensity& density);
    // asset.extras of the file: the record's prompt, style and obfuscated id, and the export's
    // density and depth scale.
    static std::string ExtrasJson(const SkyboxInfo& skybox, const WorldExportOptions& options);
};

}  // namespace vellacor
