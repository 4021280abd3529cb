#pragma once
// The commands of `vellacor`, one table entry each: its name, a one-line summary for the overview,
// its parser (its own options plus the global ones) and the function that runs it. A command
// returns its exit status, or throws: UsageError, the SDK's errors and cancellation are turned
// into exit statuses by the caller.

#include <span>
#include <string_view>

#include "apps/vellacor/argument_parser.hpp"
#include "apps/vellacor/cli_errors.hpp"
#include "apps/vellacor/cli_session.hpp"

namespace vellacor::cli {

struct Command {
    std::string_view name;
    std::string_view summary;
    ArgumentParser (*parser)();
    int (*run)(CliSession& session, const ParsedArguments& arguments);
};

std::span<const Command> Commands();
const Command* FindCommand(std::string_view name);

// The parsers and bodies, by file.
ArgumentParser StylesParser();
int RunStyles(CliSession& session, const ParsedArguments& arguments);
ArgumentParser GenerateParser();
int RunGenerate(CliSession& session, const ParsedArguments& arguments);
ArgumentParser WaitParser();
int RunWait(CliSession& session, const ParsedArguments& arguments);
ArgumentParser StatusParser();
int RunStatus(CliSession& session, const ParsedArguments& arguments);
ArgumentParser FavoriteParser();
int RunFavorite(CliSession& session, const ParsedArguments& arguments);
ArgumentParser DeleteParser();
int RunDelete(CliSession& session, const ParsedArguments& arguments);
ArgumentParser CancelParser();
int RunCancel(CliSession& session, const ParsedArguments& arguments);
ArgumentParser HistoryParser();
int RunHistory(CliSession& session, const ParsedArguments& arguments);
ArgumentParser ExportParser();
int RunExport(CliSession& session, const ParsedArguments& arguments);
ArgumentParser MeshParser();
int RunMesh(CliSession& session, const ParsedArguments& arguments);
ArgumentParser TipParser();
int RunTip(CliSession& session, const ParsedArguments& arguments);
ArgumentParser CacheParser();
int RunCache(CliSession& session, const ParsedArguments& arguments);
ArgumentParser DownloadParser();
int RunDownload(CliSession& session, const ParsedArguments& arguments);

}  // namespace vellacor::cli
