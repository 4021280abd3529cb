// vellacor cache: where the download cache is, how much it holds, and clearing it.

#include <filesystem>
#include <ostream>

#include <nlohmann/json.hpp>

#include "apps/vellacor/commands/commands.hpp"
#include "apps/vellacor/plain_text.hpp"
#include "sdk/client/rest.hpp"

namespace vellacor::cli {

ArgumentParser CacheParser() {
    ArgumentParser parser("vellacor cache show|clear [options]",
                          "Shows the download cache's folder, its files and their size, or removes\n"
                          "every file in it. The cache keeps every picture and file downloaded once;\n"
                          "nothing else removes them.");
    parser.Positional("ACTION", "show or clear");
    GlobalOptions::Declare(parser);
    return parser;
}

int RunCache(CliSession& session, const ParsedArguments& arguments) {
    // The parser declares ACTION as a required positional, so at(0) has a value once Parse has
    // succeeded.
    const std::string action = arguments.Positionals().at(0);
    if (action != "show" && action != "clear") throw UsageError("ACTION is show or clear, not \"" + action + "\"");
    const std::filesystem::path folder = Rest::DownloadCacheDirectory();
    std::uintmax_t files = 0;
    std::uintmax_t bytes = 0;
    std::error_code error;
    // The error_code overloads keep a missing folder from throwing: the loop is then skipped and
    // the result is 0 files and 0 bytes. Only the top level is walked, and subfolders are left
    // alone.
    for (auto it = std::filesystem::directory_iterator(folder, error); !error && it != std::filesystem::directory_iterator();
         it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        // Read before the removal below, since afterwards there is no file to measure.
        const auto size = it->file_size(error);
        if (action == "clear") {
            std::error_code removed;
            // A file that could not be removed is left out of both totals. With three files of 100
            // bytes and one that refuses, clear reports 2 files and 200 bytes.
            if (!std::filesystem::remove(it->path(), removed) || removed) continue;
        }
        ++files;
        // On failure file_size returns the largest uintmax_t, which would wreck the sum, so such a
        // file counts as 0 bytes.
        bytes += error ? 0 : size;
    }
    if (session.Options().json) {
        session.Out() << JsonText(nlohmann::ordered_json{{"folder", folder.string()},
                                                         {action == "clear" ? "removed_files" : "files", files},
                                                         {"bytes", bytes}})
                      << "\n";
    } else if (action == "clear") {
        session.Out() << "removed " << files << " files (" << bytes << " bytes) from " << Printable(folder.string())
                      << "\n";
    } else {
        session.Out() << Printable(folder.string()) << ": " << files << " files, " << bytes << " bytes\n";
    }
    return kExitSuccess;
}

}  // namespace vellacor::cli
