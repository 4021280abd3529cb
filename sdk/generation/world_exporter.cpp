/*
 * Turns a skybox record into a glTF world on disk. ExportAsync starts on the main thread, rejects
 * unusable input, downloads the panorama and, if the record has one, the depth map, then hands
 * both to Build on a worker. Build makes the sphere, bakes the depth into it and passes mesh,
 * picture and metadata to WorldGltfWriter. Since Build can also be called directly, it repeats the
 * option check. Failures and cancellation leave either method as exceptions.
 */
#include "sdk/generation/world_exporter.hpp"

#include <array>
#include <cctype>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/async/worker_pool.hpp"
#include "engine/core/string_utils.hpp"
#include "engine/io/file_system.hpp"
#include "engine/io/image_codec.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/generation/bake_depth.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"

namespace vellacor {
namespace {

constexpr std::array<MeshDensity, 4> kDensities{MeshDensity::Low, MeshDensity::Medium, MeshDensity::High,
                                                MeshDensity::Epic};

// A missing receiver is allowed, so callers need no check of their own. The default fraction of -1
// marks a stage whose length is not measured.
void Report(const std::shared_ptr<engine::IProgress<WorldExportProgress>>& progress, std::string stage,
            double fraction = -1.0) {
    if (progress) progress->Report({std::move(stage), fraction});
}

std::string PlainPath(std::string path) {
    static constexpr std::string_view kFileScheme = "file://";
    if (path.starts_with(kFileScheme)) path.erase(0, kFileScheme.size());
    return path;
}

void CheckOptions(const WorldExportOptions& options) {
    // The negated range test also refuses NaN, for which both comparisons are false; testing for
    // "below or above" would let it through.
    if (!(options.depthScale >= WorldExporter::kMinDepthScale && options.depthScale <= WorldExporter::kMaxDepthScale)) {
        throw std::invalid_argument("The depth scale must lie between 3 and 10 (the app's range), not " +
                                    std::to_string(options.depthScale) + ".");
    }
    if (SubdivisionsFor(options.density) == 0) throw std::invalid_argument("Unknown mesh density.");
    if (options.path.empty()) throw std::invalid_argument("No file to write the world to.");
}

}  // namespace

std::string WorldExporter::DensityName(MeshDensity density) {
    switch (density) {
        case MeshDensity::Low: return "Low";
        case MeshDensity::Medium: return "Medium";
        case MeshDensity::High: return "High";
        case MeshDensity::Epic: return "Epic";
    }
    return "Density" + std::to_string(int(density));
}

// `density` is written on a match alone, so a caller's default survives an unknown name.
bool WorldExporter::TryParseDensity(std::string_view name, MeshDensity& density) {
    for (MeshDensity candidate : kDensities) {
        if (engine::EqualsIgnoreCase(name, DensityName(candidate))) {
            density = candidate;
            return true;
        }
    }
    return false;
}

std::string WorldExporter::DefaultFileName(const SkyboxInfo& skybox, MeshDensity density, GltfFormat format) {
    std::string density_ = DensityName(density);
    // tolower is undefined for a negative char, hence the cast. Record 42 at High in binary form
    // ends up as "vellacor-42-high.glb".
    for (char& c : density_) c = char(std::tolower(static_cast<unsigned char>(c)));
    return "vellacor-" + std::to_string(skybox.Id()) + "-" + density_ + (format == GltfFormat::Binary ? ".glb" : ".gltf");
}

std::string WorldExporter::ExtrasJson(const SkyboxInfo& skybox, const WorldExportOptions& options) {
    nlohmann::ordered_json extras{
        {"prompt", skybox.Prompt()},
        {"style", skybox.SkyboxStyleName()},
        {"style_id", skybox.SkyboxStyleId()},
        {"obfuscated_id", skybox.ObfuscatedId()},
        {"id", skybox.Id()},
        {"mesh_density", DensityName(options.density)},
        {"depth_scale", options.depthScale},
        {"units", "metres"},
    };
    // A service's texts may hold anything; what is not UTF-8 is replaced rather than refused.
    return extras.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

WorldExportResult WorldExporter::Build(const SkyboxInfo& skybox, std::span<const std::uint8_t> picture,
                                       const engine::Ref<engine::Texture2D>& depthMap,
                                       const WorldExportOptions& options,
                                       const std::shared_ptr<engine::IProgress<WorldExportProgress>>& progress,
                                       engine::CancellationToken token) {
    CheckOptions(options);
    // The picture goes into the file as it is; it must be one a viewer can show.
    engine::DecodeImage(picture, 3);
    token.ThrowIfCancellationRequested();

    Report(progress, "Generating mesh...");
    engine::Ref<engine::Mesh> mesh = TetrahedronMesh::GenerateMesh(SubdivisionsFor(options.density));
    token.ThrowIfCancellationRequested();
    const bool bake = static_cast<bool>(depthMap);
    // The bake changes this mesh itself, so the mesh must belong to this export alone. Without a
    // depth map the step is skipped and depthBaked stays false.
    if (bake) {
        Report(progress, "Baking depth to mesh...");
        BakeDepth::BakeInPlace(*mesh, depthMap, options.depthScale);
        token.ThrowIfCancellationRequested();
    }

    GltfWorld world;
    // A plain pointer and a view of the caller's bytes: mesh and picture must both outlive the
    // Write call below.
    world.mesh = mesh.Get();
    world.picture = picture;
    world.name = "Vellacor skybox " + std::to_string(skybox.Id());
    world.generator = "Vellacor";
    world.extrasJson = ExtrasJson(skybox, options);
    const std::string fileName = options.path.filename().string();
    WorldGltfWriter::Progress writing = [&progress, fileName](double fraction) {
        Report(progress, "Writing " + fileName + "...", fraction);
    };
    WorldExportResult result;
    result.files = WorldGltfWriter::Write(world, options.path, options.format, writing, token);
    result.vertices = mesh->VertexCount();
    result.triangles = mesh->Triangles(0).size() / 3;
    result.depthBaked = bake;
    // The files carry their final names once Write has returned, so their sizes can be read from
    // disk.
    for (const auto& file : result.files) result.bytes += std::filesystem::file_size(file);
    // Comes after the last use of the mesh; the counts above still read it.
    engine::Object::DestroyImmediate(mesh);
    return result;
}

engine::Task<WorldExportResult> WorldExporter::ExportAsync(
    SkyboxInfoPtr skybox, WorldExportOptions options, std::shared_ptr<engine::IProgress<WorldExportProgress>> progress,
    bool debug, engine::CancellationToken token) {
    co_await engine::MainThread{};
    if (!skybox) throw std::invalid_argument("No skybox to export.");
    // Checked before the downloads, so a bad scale or an empty path fails without any traffic.
    CheckOptions(options);
    if (engine::IsBlank(skybox->MainTextureUrl())) {
        throw std::invalid_argument("Skybox " + std::to_string(skybox->Id()) +
                                    " has no panorama yet; a world can be exported once it is complete.");
    }
    Report(progress, "Downloading the panorama...");
    // Named arguments: GCC 12 destroys temporaries of a co_await call twice.
    const std::string noName, noDestination;
    std::string picturePath =
        PlainPath(co_await Rest::DownloadFileAsync(skybox->MainTextureUrl(), noName, noDestination, debug, token));
    // Stays empty for a record without a depth address; Build then exports the unbaked sphere.
    engine::Ref<engine::Texture2D> depth;
    if (!engine::IsBlank(skybox->DepthTextureUrl())) {
        Report(progress, "Downloading the depth map...");
        depth = co_await Rest::DownloadTextureAsync(skybox->DepthTextureUrl(), noName, debug, token);
    }
    token.ThrowIfCancellationRequested();

    // The depth map is only read from here on; the worker owns nothing else of the main thread.
    auto work = [skybox, picturePath, depth, options, progress, token] {
        // Read on the worker, so the file access does not hold up the main thread. The vector owns
        // the bytes Build sees as a span and lives until Build has returned.
        std::vector<std::uint8_t> picture = engine::fs::ReadAllBytes(picturePath);
        return Build(*skybox, picture, depth, options, progress, token);
    };
    // The exception is kept rather than passed straight on, because the depth texture has to be
    // destroyed on success and failure alike, and not before the worker has stopped reading it.
    std::exception_ptr failure;
    WorldExportResult result;
    try {
        result = co_await engine::Run(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (depth) engine::Object::DestroyImmediate(depth);
    if (failure) std::rethrow_exception(failure);
    co_return result;
}

}  // namespace vellacor
