#pragma once
// Shared by the commands: records printed as their JSON text (--json) or as a short readable
// summary, the progress line of a job, skybox ids read from the command line, and the files of a
// skybox saved into an output folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "apps/vellacor/cli_session.hpp"
#include "engine/async/progress.hpp"
#include "engine/async/task.hpp"
#include "sdk/skybox/skybox_export_request.hpp"
#include "sdk/skybox/skybox_info.hpp"

namespace vellacor::cli {

// Reports handed straight to a function: the endpoint reports on the main thread, so a line can
// be drawn at once rather than posted.
template <class T>
class ImmediateProgress : public engine::IProgress<T> {
public:
    explicit ImmediateProgress(std::function<void(const T&)> handler) : handler_(std::move(handler)) {}
    void Report(const T& value) override { handler_(value); }

private:
    std::function<void(const T&)> handler_;
};

// "skybox 12: processing, queue position 2"
std::string SkyboxStateLine(const SkyboxInfo& skybox);
// "export 7f3a (Cube Map - Default) of skybox 12: pending"
std::string ExportStateLine(const SkyboxExportRequest& job, const std::string& optionName,
                            std::int32_t skyboxId);

// The record's JSON text with --json, else a readable summary.
void PrintSkybox(CliSession& session, const SkyboxInfo& skybox);

// The ID argument of a command.
std::int32_t SkyboxIdArgument(const ParsedArguments& arguments);

// Creates `folder` (and its parents); UsageError when it cannot be a folder.
void PrepareOutputFolder(const std::filesystem::path& folder);

// Saves the export `key` at `url` of `skybox` into `folder` under the address's file name (or
// "<obfuscated id>-<key><ext>" when the address has none), from the download cache when it is
// there, else downloaded. A name that could leave the folder is replaced by a plain one. An
// existing file of that name is kept. Completes with the file's path.
engine::Task<std::filesystem::path> SaveExportAsync(SkyboxInfoPtr skybox, std::string key,
                                                    std::string url, std::filesystem::path folder,
                                                    bool debug, engine::CancellationToken token);

}  // namespace vellacor::cli
