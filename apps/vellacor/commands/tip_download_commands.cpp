// vellacor tip and vellacor download: the two commands that print one thing.

#include <ostream>

#include <nlohmann/json.hpp>

#include "apps/vellacor/commands/commands.hpp"
#include "apps/vellacor/plain_text.hpp"
#include "engine/io/file_system.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"

namespace vellacor::cli {

ArgumentParser TipParser() {
    ArgumentParser parser("vellacor tip [options]",
                          "Shows one of the tips the service offers while a generation runs (the text may\n"
                          "hold simple HTML markup, printed as it comes; control characters are escaped).");
    GlobalOptions::Declare(parser);
    return parser;
}

int RunTip(CliSession& session, const ParsedArguments&) {
    auto tip = session.Await(session.Endpoint().GetOneTipAsync(session.Token()));
    if (session.Options().json) {
        // Without a tip the record still has its member, as "tip": null, so a script can tell this
        // from a failure. The explicit ordered_json() gives both branches of the conditional the
        // same type.
        nlohmann::ordered_json json{{"tip", tip ? nlohmann::ordered_json(*tip) : nlohmann::ordered_json()}};
        session.Out() << JsonText(json) << "\n";
    } else if (tip) {
        session.Out() << Printable(*tip) << "\n";
    } else {
        // Having no tip is not an error: the command still ends with the success status.
        session.Note("the service has no tip to show");
    }
    return kExitSuccess;
}

ArgumentParser DownloadParser() {
    ArgumentParser parser("vellacor download URL [--name NAME] [--dest PATH] [options]",
                          "Downloads a file, such as a skybox's panorama address, and prints where it is.\n"
                          "Without --dest it goes into the download cache (a file already there is used\n"
                          "as it is). Needs no API key.");
    parser.Positional("URL", "the file's address (http, https or file)")
        .Option("name", "NAME", "the file name to use (default: the last part of the address)")
        .Option("dest", "PATH", "where to save it: a file path, or an existing folder to save into");
    GlobalOptions::Declare(parser);
    return parser;
}

// All checks on the arguments come before the request, so a bad name or a taken destination costs
// no download.
int RunDownload(CliSession& session, const ParsedArguments& arguments) {
    const std::string url = arguments.Positionals().at(0);
    std::string name = arguments.Value("name").value_or("");
    // An empty --name counts as not given. "a/b.jpg", "." and ".." are refused because the name is
    // later appended to a folder and would otherwise point somewhere else.
    if (!name.empty() && (name == "." || name == ".." || name.find('/') != std::string::npos)) {
        throw UsageError("--name \"" + name + "\" must be a plain file name, without folders");
    }
    // Stays empty when --dest is absent, and is then passed on that way.
    std::string destination;
    if (session.Options().noCache && !arguments.Value("dest")) {
        throw UsageError("--no-cache needs --dest: without it the file is saved only in the cache");
    }
    if (auto dest = arguments.Value("dest")) {
        std::filesystem::path path(*dest);
        std::error_code error;
        // The error_code overload returns false for a missing path instead of throwing. A trailing
        // slash also marks a folder, even one that does not exist yet: "shots/" with an address
        // ending in "pano.jpg" becomes "shots/pano.jpg". Any other value is taken as the full file
        // path, and --name does not change it.
        if (std::filesystem::is_directory(path, error) || dest->ends_with('/')) {
            std::string fileName = name;
            // A given --name wins; the address is consulted only when there is none, and the call
            // fills fileName on success.
            if (fileName.empty() && !Rest::TryGetFileNameFromUrl(url, fileName)) {
                throw UsageError("the address has no file name to save under in \"" + *dest +
                                 "\"; give one with --name");
            }
            path /= fileName;
        }
        // Tested after the file name has been appended, so it looks at the final file and not at
        // the folder.
        if (engine::fs::Exists(path)) {
            throw UsageError("\"" + path.string() + "\" exists already; remove it or choose another --dest");
        }
        destination = path.string();
    }
    std::string written = session.Await(
        Rest::DownloadFileAsync(url, name, destination, session.Options().debug, session.Token()));
    static constexpr std::string_view kFileScheme = "file://";
    if (written.starts_with(kFileScheme)) written.erase(0, kFileScheme.size());
    if (session.Options().json) {
        session.Out() << JsonText(nlohmann::ordered_json{{"path", written}}) << "\n";
    } else {
        session.Out() << Printable(written) << "\n";
    }
    return kExitSuccess;
}

}  // namespace vellacor::cli
