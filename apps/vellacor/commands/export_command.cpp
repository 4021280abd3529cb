// vellacor export: one skybox exported to another format; the file is saved into --out.

#include <ostream>

#include "apps/vellacor/commands/commands.hpp"
#include "apps/vellacor/commands/record_output.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "sdk/skybox/default_export_options.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"

namespace vellacor::cli {

ArgumentParser ExportParser() {
    std::string types;
    for (const auto& option : DefaultExportOptions::All()) {
        types += "  " + std::to_string(option.Id()) + (option.Id() < 10 ? "   " : "  ") + option.Key() +
                 " (" + option.Name() + ")\n";
    }
    types.pop_back();
    ArgumentParser parser("vellacor export ID --type KEY|TYPE_ID [options]",
                          "Exports the skybox and waits for the file, showing the export's state on\n"
                          "stderr; prints the file's address and, with --out, saves it there. A cube map\n"
                          "is a zip of its six faces. Ctrl-C cancels the export on the service.");
    parser.Positional("ID", "the skybox's id")
        .Option("type", "KEY|TYPE_ID", "the export type, by key or number (see below)")
        .Option("out", "DIR", "save the file into this folder (created when missing)")
        .Flag("force", "replace a file of the same name in --out")
        .Notes("Export types:\n" + types);
    GlobalOptions::Declare(parser);
    return parser;
}

int RunExport(CliSession& session, const ParsedArguments& arguments) {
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
    }

    SkyboxEndpoint& endpoint = session.Endpoint();
    SkyboxInfoPtr skybox = session.Await(endpoint.GetSkyboxInfoAsync(id, session.Token()));
    auto progress = std::make_shared<ImmediateProgress<std::shared_ptr<SkyboxExportRequest>>>(
        [&session, name = option.Name(), id](const std::shared_ptr<SkyboxExportRequest>& job) {
            session.Progress().Update(ExportStateLine(*job, name, id));
        });
    session.Progress().Start();
    SkyboxInfoPtr exported = session.Await(endpoint.ExportSkyboxAsync(
        skybox, option, progress, session.Options().pollingInterval, session.Token()));
    session.Progress().Finish();

    auto file = exported->Exports().find(option.Key());
    if (file == exported->Exports().end() || file->second.empty()) {
        throw VellacorException("The export of skybox " + std::to_string(id) + " finished, but the service lists no " +
                                option.Key() + " file for it.");
    }
    std::optional<std::filesystem::path> saved;
    if (out) {
        const auto target = SaveTarget(*exported, file->first, file->second, *out, arguments.Has("force"));
        saved = session.Await(SaveExportAsync(exported, file->first, file->second, target,
                                              session.Options().debug, session.Token()));
    }
    if (session.Options().json) {
        std::vector<SavedFile> files;
        if (saved) files.push_back({file->first, *saved});
        PrintSkybox(session, *exported, files);
    } else {
        session.Out() << option.Key() << " " << file->second << "\n";
        if (saved) session.Out() << "saved " << saved->string() << "\n";
    }
    return kExitSuccess;
}

}  // namespace vellacor::cli
