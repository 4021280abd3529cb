/*
 * Holds the table that maps a command's name to its parser and its body, and looks names up in it.
 * Adding a command means an entry here and its two functions declared in the header.
 */
#include "apps/vellacor/commands/commands.hpp"

#include <array>

namespace vellacor::cli {

std::span<const Command> Commands() {
    // Static because callers keep spans and pointers into it. The size must match the entries: one
    // too many fails to compile, while one too few would leave an entry with an empty name and
    // null functions.
    static const std::array<Command, 13> commands{{
        {"styles", "list the style families and styles of each model", StylesParser, RunStyles},
        {"generate", "generate a skybox from a prompt and save its files", GenerateParser,
         RunGenerate},
        {"wait", "wait for a running generation and save its files", WaitParser, RunWait},
        {"status", "show one skybox", StatusParser, RunStatus},
        {"history", "list your skyboxes, page by page", HistoryParser, RunHistory},
        {"export", "export a skybox to another format and save the file", ExportParser,
         RunExport},
        {"mesh", "save a generated world as a glTF 2.0 file (.glb)", MeshParser, RunMesh},
        {"favorite", "like a skybox, or unlike it", FavoriteParser, RunFavorite},
        {"delete", "delete a skybox", DeleteParser, RunDelete},
        {"cancel", "cancel a running generation", CancelParser, RunCancel},
        {"tip", "show a tip of the service", TipParser, RunTip},
        {"download", "download a file through the download cache", DownloadParser,
         RunDownload},
        {"cache", "show or clear the download cache", CacheParser, RunCache},
    }};
    return commands;
}

// Matches the exact, case-sensitive name and returns null for an unknown one, which the caller
// must check.
const Command* FindCommand(std::string_view name) {
    for (const auto& command : Commands()) {
        if (command.name == name) return &command;
    }
    return nullptr;
}

}  // namespace vellacor::cli
