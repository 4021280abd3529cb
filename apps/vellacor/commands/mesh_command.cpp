// vellacor mesh: a generated world saved as a glTF 2.0 file, the sphere the app shows with its
// depth baked in and the panorama as its texture.

#include <cmath>
#include <cstdio>
#include <ostream>

#include <nlohmann/json.hpp>

#include "apps/vellacor/commands/commands.hpp"
#include "apps/vellacor/commands/record_output.hpp"
#include "apps/vellacor/plain_text.hpp"
#include "engine/io/file_system.hpp"
#include "sdk/generation/tetrahedron_mesh.hpp"
#include "sdk/generation/world_exporter.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"

namespace vellacor::cli {

namespace {

// Medium stands when the option is absent. The parser writes its result into density, and a name
// it does not know throws instead of falling back to the default.
MeshDensity DensityArgument(const ParsedArguments& arguments) {
    MeshDensity density = MeshDensity::Medium;
    if (auto text = arguments.Value("density"); text && !WorldExporter::TryParseDensity(*text, density)) {
        throw UsageError("--density \"" + *text + "\" is not one of Low, Medium, High, Epic");
    }
    return density;
}

// Without the option the lower bound itself is the default, so the value returned lies within
// kMinDepthScale and kMaxDepthScale in either case.
float DepthScaleArgument(const ParsedArguments& arguments) {
    auto text = arguments.Value("depth-scale");
    if (!text) return WorldExporter::kMinDepthScale;
    char* end = nullptr;
    const float value = std::strtof(text->c_str(), &end);
    // The end pointer must reach the end of the text, so "5m" is refused. Empty text needs its own
    // test, since there the end pointer equals the start and would pass. The finite test catches
    // "nan", which neither range comparison would reject.
    if (text->empty() || end != text->c_str() + text->size() || !std::isfinite(value) ||
        value < WorldExporter::kMinDepthScale || value > WorldExporter::kMaxDepthScale) {
        throw UsageError("--depth-scale \"" + *text + "\" must be a number from 3 to 10 (the app's range)");
    }
    return value;
}

// An explicit --format wins over the file name. Otherwise --out world.gltf selects Separate, and
// everything else, including no --out, selects Binary.
GltfFormat FormatArgument(const ParsedArguments& arguments, const std::optional<std::string>& out) {
    if (auto text = arguments.Value("format")) {
        if (*text == "glb") return GltfFormat::Binary;
        if (*text == "gltf") return GltfFormat::Separate;
        throw UsageError("--format \"" + *text + "\" is not glb or gltf");
    }
    return out && std::filesystem::path(*out).extension() == ".gltf" ? GltfFormat::Separate : GltfFormat::Binary;
}

// Where the world goes: --out as given, a folder's default name, or the default name here.
std::filesystem::path OutputPath(const ParsedArguments& arguments, const SkyboxInfo& skybox, MeshDensity density,
                                 GltfFormat format) {
    // The default name is built from the fetched record, which is why the path can be settled only
    // after the service has answered.
    const std::string name = WorldExporter::DefaultFileName(skybox, density, format);
    auto out = arguments.Value("out");
    if (!out) return name;
    std::filesystem::path path(*out);
    // A trailing slash marks a folder even if it does not exist yet; RunMesh creates it afterwards
    // as the parent of the returned path.
    if (engine::fs::IsDirectory(path) || out->ends_with('/')) return path / name;
    // From here on --out names a file, and its extension has to agree with the format: --format
    // glb with world.gltf is refused, and so is a name without an extension.
    const std::string extension = path.extension().string();
    if (format == GltfFormat::Binary && extension != ".glb") {
        throw UsageError("--out \"" + *out + "\" should end in .glb for a binary file (or give --format gltf)");
    }
    if (format == GltfFormat::Separate && extension != ".gltf") {
        throw UsageError("--out \"" + *out + "\" should end in .gltf with --format gltf");
    }
    return path;
}

// Every file the export could write; the picture's kind is known only once downloaded.
void RefuseToReplace(const std::filesystem::path& path, GltfFormat format) {
    // For world.gltf the list becomes world.gltf, world.bin, world.jpg and world.png, so either
    // kind of picture blocks the export. A binary file has no companions and is checked alone.
    std::vector<std::filesystem::path> files{path};
    if (format == GltfFormat::Separate) {
        for (const char* extension : {".bin", ".jpg", ".png"}) {
            // replace_extension changes the path it is called on, hence the copy for each
            // extension.
            files.push_back(std::filesystem::path(path).replace_extension(extension));
        }
    }
    for (const auto& file : files) {
        if (engine::fs::Exists(file)) {
            throw UsageError("\"" + file.string() + "\" exists already; give --force to replace it");
        }
    }
}

// In steps of 10 %: on a terminal the line is rewritten anyway, in a log each step is a line.
std::string Percent(double fraction) {
    char text[16];
    // Rounds down to the step reached: 0.37 becomes 3, then 30, and prints " 30%"; 0.99 still
    // shows 90%, and only 1.0 shows 100%.
    std::snprintf(text, sizeof(text), " %d%%", int(std::floor(fraction * 10.0)) * 10);
    return text;
}

}  // namespace

ArgumentParser MeshParser() {
    ArgumentParser parser(
        "vellacor mesh ID [--density Low|Medium|High|Epic] [--depth-scale S] [--out FILE] [options]",
        "Saves a generated world as a glTF 2.0 file: the sphere the app shows around the viewer,\n"
        "with the depth map baked into it and the panorama, as downloaded, as its unlit texture\n"
        "(metres, Y up, the viewer at the origin; the prompt, style and id in asset.extras). The\n"
        "panorama and depth map come through the download cache. Blender, Godot and three.js\n"
        "open the file as it is.");
    parser.Positional("ID", "the skybox's id")
        .Option("density", "NAME", "how fine the sphere is: Low, Medium (default), High or Epic")
        .Option("depth-scale", "S", "how far the far parts of the world go, 3 (default) to 10 metres")
        .Option("out", "FILE", "the file to write (.glb, or .gltf with --format gltf), or a folder to write\n"
                               "into (default: vellacor-ID-DENSITY.glb here)")
        .Option("format", "glb|gltf", "glb: one binary file (default); gltf: FILE.gltf with FILE.bin and the\n"
                                      "picture beside it (the default when --out ends in .gltf)")
        .Flag("force", "replace files that exist already")
        .Notes("Sizes: Low 50,700 vertices (about 2 MB plus the picture), Medium 199,692 (6 MB),\n"
               "High 792,588 (25 MB), Epic 7,096,332 (230 MB).");
    GlobalOptions::Declare(parser);
    return parser;
}

// Settles the options first, then fetches the record, fixes the path, and only then exports.
// Existing files are looked for twice because the final path may depend on the record.
int RunMesh(CliSession& session, const ParsedArguments& arguments) {
    const auto id = SkyboxIdArgument(arguments);
    WorldExportOptions options;
    options.density = DensityArgument(arguments);
    options.depthScale = DepthScaleArgument(arguments);
    options.format = FormatArgument(arguments, arguments.Value("out"));
    const bool force = arguments.Has("force");
    // Refused before anything is downloaded, where the command line alone says so.
    if (auto out = arguments.Value("out"); out && !force && !engine::fs::IsDirectory(*out) && !out->ends_with('/')) {
        // Only a path that names a file can be tested this early; in a folder the file name is not
        // known until OutputPath has run.
        RefuseToReplace(*out, options.format);
    }

    SkyboxInfoPtr skybox = session.Await(session.Endpoint().GetSkyboxInfoAsync(id, session.Token()));
    options.path = OutputPath(arguments, *skybox, options.density, options.format);
    // Covers the cases the early check had to leave out, a folder or no --out at all, and looks
    // again at a path already tested.
    if (!force) RefuseToReplace(options.path, options.format);
    // A bare file name has no parent path, and PrepareOutputFolder would refuse the empty path.
    if (options.path.has_parent_path()) PrepareOutputFolder(options.path.parent_path());

    auto progress = std::make_shared<engine::Progress<WorldExportProgress>>([&session](const WorldExportProgress& p) {
        // A negative fraction means that the stage has no measurable progress, so its name is
        // shown without a percentage.
        session.Progress().Update(p.stage + (p.fraction >= 0 ? Percent(p.fraction) : std::string()));
    });
    session.Progress().Start();
    WorldExportResult result;
    try {
        result = session.Await(
            WorldExporter::ExportAsync(skybox, options, progress, session.Options().debug, session.Token()));
    } catch (...) {
        // Ends the progress display whatever was thrown, then passes the exception on unchanged,
        // so an error message does not land in a live progress line.
        session.Progress().Finish();
        throw;
    }
    session.Progress().Finish();
    // A missing depth map is not a failure: the file is still written and the command still
    // succeeds, so the user is told in a note.
    if (!result.depthBaked) session.Note("skybox " + std::to_string(id) + " has no depth map: the sphere keeps its radius of 3 metres");

    if (session.Options().json) {
        // The ordered type keeps the keys in the order written here, where plain nlohmann::json
        // would sort them by name.
        nlohmann::ordered_json files = nlohmann::ordered_json::array();
        for (const auto& file : result.files) files.push_back(file.string());
        nlohmann::ordered_json json{
            {"id", skybox->Id()},
            {"obfuscated_id", skybox->ObfuscatedId()},
            {"density", WorldExporter::DensityName(options.density)},
            {"depth_scale", options.depthScale},
            {"format", options.format == GltfFormat::Binary ? "glb" : "gltf"},
            {"files", files},
            {"vertices", result.vertices},
            {"triangles", result.triangles},
            {"bytes", result.bytes},
            {"depth_baked", result.depthBaked},
        };
        session.Out() << JsonText(json) << "\n";
    } else {
        // Lists each file that was written, since the separate format produces more than one.
        for (const auto& file : result.files) session.Out() << "saved " << Printable(file.string()) << "\n";
        session.Out() << result.vertices << " vertices, " << result.triangles << " triangles, " << result.bytes
                      << " bytes\n";
    }
    return kExitSuccess;
}

}  // namespace vellacor::cli
