#pragma once
// Shared by the commands: records printed as their JSON text (--json) or as a short readable
// summary, the progress line of a job, skybox ids read from the command line, and the files of a
// skybox saved into an output folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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

// A file a command saved, by its export key.
struct SavedFile {
    std::string key;
    std::filesystem::path path;
};

// The record's JSON text with --json (with the files saved listed under "saved_files"), else a
// readable summary whose texts are made printable.
void PrintSkybox(CliSession& session, const SkyboxInfo& skybox, const std::vector<SavedFile>& saved = {});

// The ID argument of a command.
std::int32_t SkyboxIdArgument(const ParsedArguments& arguments);

// Creates `folder` (and its parents); UsageError when it cannot be a folder.
void PrepareOutputFolder(const std::filesystem::path& folder);

// Where the export `key` at `url` of `skybox` is saved in `folder`: under the address's file name
// (or "<obfuscated id>-<key><ext>" when the address has none); a name that could leave the folder
// is replaced by a plain one. UsageError when that file exists, unless `force`.
std::filesystem::path SaveTarget(const SkyboxInfo& skybox, const std::string& key, const std::string& url,
                                 const std::filesystem::path& folder, bool force);

// Saves the export `key` at `url` of `skybox` as `target` (from SaveTarget), from the download
// cache when the cached file is of the same kind, else downloaded; the file is replaced whole
// or not at all. Completes with the file's path.
engine::Task<std::filesystem::path> SaveExportAsync(SkyboxInfoPtr skybox, std::string key,
                                                    std::string url, std::filesystem::path target,
                                                    bool debug, engine::CancellationToken token);

}  // namespace vellacor::cli
