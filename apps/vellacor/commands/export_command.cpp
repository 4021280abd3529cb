// vellacor export: one skybox exported to another format; the file is saved into --out.

#include <ostream>

#include <nlohmann/json.hpp>

#include "apps/vellacor/commands/commands.hpp"
#include "apps/vellacor/plain_text.hpp"
#include "apps/vellacor/commands/record_output.hpp"
#include "sdk/client/rest_exception.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "sdk/skybox/default_export_options.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"

namespace vellacor::cli {

namespace {

// Decided by the key's prefix alone, so a new video type is recognised only if its key begins with
// "video-".
bool IsVideo(const SkyboxExportOption& option) { return option.Key().starts_with("video-"); }

constexpr std::string_view kVideoNote =
    "a video: needs a service with a video encoder (the reference skybox-service has none)";

// Reads the built-in list and never touches the client, so it works without a key or a service.
int ListTypes(CliSession& session) {
    if (session.Options().json) {
        auto list = nlohmann::ordered_json::array();
        for (const auto& option : DefaultExportOptions::All()) {
            list.push_back({{"id", option.Id()}, {"key", option.Key()}, {"name", option.Name()},
                            {"video", IsVideo(option)}});
        }
        session.Out() << JsonText(list) << "\n";
        return kExitSuccess;
    }
    for (const auto& option : DefaultExportOptions::All()) {
        // One-digit ids get three spaces and two-digit ids two, so the keys line up in one column.
        session.Out() << std::to_string(option.Id()) << (option.Id() < 10 ? "   " : "  ") << option.Key() << " ("
                      << option.Name() << ")" << (IsVideo(option) ? std::string("  [") + std::string(kVideoNote) + "]" : "")
                      << "\n";
    }
    return kExitSuccess;
}

// The service's reason out of the SDK's export failure ("Failed to export skybox! ID -> Error\n
// Error: REASON\n<record>"), or the whole text when it has none.
std::string ExportFailureReason(const std::string& text) {
    const auto start = text.find("\nError: ");
    if (start == std::string::npos) return text;
    // The marker is 8 characters long, counting the line break and the space. From "...7 ->
    // Error\nError: no encoder\n{...}" this leaves "no encoder". When no line break follows, find
    // returns npos and the count is still far larger than the text, so substr takes the rest.
    const auto begin = start + 8;
    return text.substr(begin, text.find('\n', begin) - begin);
}

}  // namespace

// The type table in the help comes from the same list that RunExport searches, so the two cannot
// drift apart.
ArgumentParser ExportParser() {
    std::string types;
    for (const auto& option : DefaultExportOptions::All()) {
        types += "  " + std::to_string(option.Id()) + (option.Id() < 10 ? "   " : "  ") + option.Key() +
                 " (" + option.Name() + ")" + (IsVideo(option) ? "  [video]" : "") + "\n";
    }
    // Drops the last line break. The list must not be empty, as pop_back on an empty string is
    // undefined.
    types.pop_back();
    ArgumentParser parser("vellacor export ID --type KEY|TYPE_ID [options]",
                          "Exports the skybox and waits for the file, showing the export's state on\n"
                          "stderr; prints the file's address and, with --out, saves it there. A cube map\n"
                          "is a zip of its six faces. Ctrl-C cancels the export on the service.");
    parser.Positional("ID", "the skybox's id")
        .Option("type", "KEY|TYPE_ID", "the export type, by key or number (see below)")
        .Option("out", "DIR", "save the file into this folder (created when missing)")
        .Flag("force", "replace a file of the same name in --out")
        .Flag("list", "list the export types (with --json as JSON) and exit")
        .PositionalsOptionalWith("list")
        .Notes("Export types:\n" + types);
    GlobalOptions::Declare(parser);
    return parser;
}

// Checks the arguments and the output folder first, then fetches the skybox, exports it, and saves
// the file if asked. Mistakes in the command line therefore surface before any request is made.
int RunExport(CliSession& session, const ParsedArguments& arguments) {
    // Must come before the id is read, because with --list the positional argument may be missing.
    if (arguments.Has("list")) return ListTypes(session);
    const auto id = SkyboxIdArgument(arguments);
    auto type = arguments.Value("type");
    if (!type) throw UsageError("--type is required; `vellacor export --help` lists the types");
    const SkyboxExportOption* found = DefaultExportOptions::Find(*type);
    if (!found) throw UsageError("--type \"" + *type + "\" is not an export type; `vellacor export --help` lists them");
    const SkyboxExportOption option = *found;
    std::optional<std::filesystem::path> out;
    if (auto folder = arguments.Value("out")) {
        out = *folder;
        PrepareOutputFolder(*out);
        // Set before the download starts, so the file passes through this run's own cache folder
        // and no second copy stays in the shared one.
        session.UsePrivateCache();
    }

    SkyboxEndpoint& endpoint = session.Endpoint();
    // The export call takes the full record and not the id, hence this extra request.
    SkyboxInfoPtr skybox = session.Await(endpoint.GetSkyboxInfoAsync(id, session.Token()));
    // The callback holds the session by reference but its own copies of the name and id. The
    // session outlives the awaited export, so the reference stays valid.
    auto progress = std::make_shared<ImmediateProgress<std::shared_ptr<SkyboxExportRequest>>>(
        [&session, name = option.Name(), id](const std::shared_ptr<SkyboxExportRequest>& job) {
            session.Progress().Update(ExportStateLine(*job, name, id));
        });
    session.Progress().Start();
    SkyboxInfoPtr exported;
    try {
        exported = session.Await(endpoint.ExportSkyboxAsync(skybox, option, progress,
                                                           session.Options().pollingInterval, session.Token()));
    } catch (const RestException&) {
        // Passed on untouched, so the caller still gets the RestException itself and not the
        // reworded error built below.
        throw;
    } catch (const VellacorException& failure) {
        session.Progress().Finish();
        // Only the SDK's own export failure is reworded. Any other error keeps its type and text,
        // and the progress line is already finished before either message appears.
        if (!std::string_view(failure.what()).starts_with("Failed to export skybox!")) throw;
        throw VellacorException("the service could not make the " + option.Key() + " export of skybox " +
                                std::to_string(id) + ": " + ExportFailureReason(failure.what()));
    }
    session.Progress().Finish();

    auto file = exported->Exports().find(option.Key());
    // An export can complete without a usable address, so a missing entry and an empty one are
    // both treated as failure.
    if (file == exported->Exports().end() || file->second.empty()) {
        throw VellacorException("The export of skybox " + std::to_string(id) + " finished, but the service lists no " +
                                option.Key() + " file for it.");
    }
    std::optional<std::filesystem::path> saved;
    if (out) {
        // The target is settled before the download, with --force passed along for a file of the
        // same name.
        const auto target = SaveTarget(*exported, file->first, file->second, *out, arguments.Has("force"));
        saved = session.Await(SaveExportAsync(exported, file->first, file->second, target,
                                              session.Options().debug, session.Token()));
    }
    if (session.Options().json) {
        // Stays empty without --out, so the record is then printed with no saved files.
        std::vector<SavedFile> files;
        if (saved) files.push_back({file->first, *saved});
        PrintSkybox(session, *exported, files);
    } else {
        // The service's address is always printed; the second line appears only when a file was
        // saved.
        session.Out() << option.Key() << " " << Printable(file->second) << "\n";
        if (saved) session.Out() << "saved " << Printable(saved->string()) << "\n";
    }
    return kExitSuccess;
}

}  // namespace vellacor::cli
