#include "apps/vellacor/commands/record_output.hpp"

#include <iomanip>
#include <ostream>

#include "apps/vellacor/argument_parser.hpp"
#include "apps/vellacor/cli_errors.hpp"
#include "apps/vellacor/plain_text.hpp"
#include "engine/io/file_system.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/skybox/default_export_options.hpp"
#include "engine/core/string_utils.hpp"
#include "sdk/skybox/json_writer.hpp"

namespace vellacor::cli {
namespace {

// A name from the service is used as a file name only when it cannot name a folder or leave one,
// and holds nothing a terminal would act on when the name is listed (control characters, bytes
// that are no UTF-8): Printable leaves such a name as it is.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos && Printable(name) == name;
}

}  // namespace

// Gives one line without a line break, such as "skybox 42: complete". The queue position is added
// only while the job runs.
std::string SkyboxStateLine(const SkyboxInfo& skybox) {
    std::string line = "skybox " + std::to_string(skybox.Id()) + ": " + engine::Lower(EnumName(skybox.Status()));
    if (IsRunning(skybox.Status())) {
        line += ", queue position " + std::to_string(skybox.QueuePosition());
    }
    return line;
}

std::string ExportStateLine(const SkyboxExportRequest& job, const std::string& optionName,
                            std::int32_t skyboxId) {
    std::string line = "export " + Printable(job.Id()) + " (" + optionName + ") of skybox " +
                       std::to_string(skyboxId) + ": " + engine::Lower(EnumName(job.Status()));
    if (IsRunning(job.Status())) line += ", queue position " + std::to_string(job.QueuePosition());
    return line;
}

void PrintSkybox(CliSession& session, const SkyboxInfo& skybox, const std::vector<SavedFile>& saved) {
    std::ostream& out = session.Out();
    if (session.Options().json) {
        auto json = skybox.ToJson();
        if (!saved.empty()) {
            auto files = nlohmann::ordered_json::array();
            for (const auto& file : saved) files.push_back({{"key", file.key}, {"path", file.path.string()}});
            json["saved_files"] = std::move(files);
        }
        out << JsonText(json) << "\n";
        return;
    }
    auto row = [&out](std::string_view label, const std::string& value) {
        if (value.empty()) return;
        out << "  " << std::left << std::setw(11) << (std::string(label) + ":") << Printable(value) << "\n";
    };
    out << "skybox " << skybox.Id();
    if (!skybox.ObfuscatedId().empty()) out << " (" << Printable(skybox.ObfuscatedId()) << ")";
    out << ": " << engine::Lower(EnumName(skybox.Status())) << "\n";
    row("title", skybox.Title());
    row("prompt", skybox.Prompt());
    row("negative", skybox.NegativeText());
    // "Photoreal (id 101), Model 3"
    std::string style = skybox.SkyboxStyleName();
    if (skybox.SkyboxStyleId() != 0) {
        const std::string id = "id " + std::to_string(skybox.SkyboxStyleId());
        style = style.empty() ? id : style + " (" + id + ")";
    }
    if (static_cast<std::int32_t>(skybox.Model()) != 0) {
        // A model this client does not know is written as its number.
        const auto written = WriteEnum(skybox.Model());
        const std::string model = written.is_string() ? written.get<std::string>() : "model " + written.dump();
        style = style.empty() ? model : style + ", " + model;
    }
    row("style", style);
    if (skybox.Seed() != 0) row("seed", std::to_string(skybox.Seed()));
    if (skybox.RemixId()) row("remix of", std::to_string(*skybox.RemixId()));
    row("favourite", skybox.IsMyFavorite() ? "yes" : "no");
    if (IsRunning(skybox.Status())) row("queue", std::to_string(skybox.QueuePosition()));
    if (skybox.CreatedAt() != DateTime{}) row("created", FormatDateTime(skybox.CreatedAt()));
    if (skybox.CompletedAt() != DateTime{}) row("completed", FormatDateTime(skybox.CompletedAt()));
    row("error", skybox.ErrorMessage());
    row("thumbnail", skybox.ThumbUrl());
    bool header = false;
    for (const auto& [key, url] : skybox.Exports()) {
        if (url.empty()) continue;
        if (!header) out << "  files:\n";
        header = true;
        out << "    " << std::left << std::setw(24) << Printable(key) << " " << Printable(url) << "\n";
    }
}

std::int32_t SkyboxIdArgument(const ParsedArguments& arguments) {
    // at(0) throws when there is no positional, so a command that makes the ID optional must deal
    // with that case before calling this.
    return ParseInt32("ID", arguments.Positionals().at(0), 1);
}

void PrepareOutputFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A folder that exists already is no error for create_directories. The second test makes sure
    // that the path really is a folder, and the system's message is added only when there is one.
    if (error || !std::filesystem::is_directory(folder)) {
        throw UsageError("--out \"" + folder.string() + "\" cannot be used as a folder" +
                         (error ? ": " + error.message() : std::string()));
    }
}

std::filesystem::path SaveTarget(const SkyboxInfo& skybox, const std::string& key, const std::string& url,
                                 const std::filesystem::path& folder, bool force) {
    std::string name;
    // The name comes from the address if it holds one, otherwise from the record's cache name. If
    // the result is not a plain file name, one is built instead: skybox 42 with key hdri-hdr gives
    // "skybox-42-hdri-hdr", without an extension.
    if (!Rest::TryGetFileNameFromUrl(url, name)) name = skybox.CacheFileName(key, url);
    if (!IsPlainFileName(name)) name = "skybox-" + std::to_string(skybox.Id()) + "-" + key;
    const std::filesystem::path target = folder / name;
    // Only tests and writes nothing, so a caller can check several targets before it saves the
    // first.
    if (!force && engine::fs::Exists(target)) {
        throw UsageError("\"" + target.string() + "\" exists already; remove it, choose another --out, or give --force to replace it");
    }
    return target;
}

// The parameters are taken by value because a coroutine can outlive its caller's variables; its
// frame then holds copies of its own across each co_await.
engine::Task<std::filesystem::path> SaveExportAsync(SkyboxInfoPtr skybox, std::string key,
                                                    std::string url, std::filesystem::path target,
                                                    bool debug, engine::CancellationToken token) {
    // The cached copy is used only when it is the same kind of file as the address names: the
    // cache of one export type must never be saved under another's name.
    std::string cached;
    const SkyboxExportOption* option = DefaultExportOptions::Find(key);
    if (option && skybox->TryGetAssetCachePath(*option, cached)) {
        static constexpr std::string_view kFileScheme = "file://";
        if (cached.starts_with(kFileScheme)) cached.erase(0, kFileScheme.size());
        // Lower-casing both sides lets ".JPG" match ".jpg". When the kinds differ or the cached
        // file is gone, the code falls through to a download.
        if (engine::Lower(std::filesystem::path(cached).extension().string()) == engine::Lower(target.extension().string()) &&
            engine::fs::Exists(cached)) {
            // Reads the whole file into memory, then writes the target, even if it exists; whether
            // that is allowed was settled in SaveTarget.
            engine::fs::WriteAllBytesAtomic(target, engine::fs::ReadAllBytes(cached));
            co_return target;
        }
    }
    const std::string name = target.filename().string();
    // With nothing to replace, the download goes straight to the target, and the path it reports
    // is the one returned.
    if (!engine::fs::Exists(target)) {
        auto written = co_await Rest::DownloadFileAsync(url, name, target.string(), debug, token);
        co_return std::filesystem::path(written);
    }
    // Replacing (--force): the download keeps a file that exists, so it goes to a name of its own
    // beside the target and takes the target's place only once it is whole.
    const auto fresh = target.parent_path() / ("." + name + ".replacing");
    std::error_code ignored;
    // A leftover from an interrupted run would otherwise be kept in place of the new download.
    // That there is usually none is no error, so the result is ignored.
    std::filesystem::remove(fresh, ignored);
    auto written = co_await Rest::DownloadFileAsync(url, name, fresh.string(), debug, token);
    // Both names are in the same folder, so this is a rename within one file system and not a
    // copy. If the download throws, this line is not reached and the old file stays as it was.
    std::filesystem::rename(written, target);
    co_return target;
}

}  // namespace vellacor::cli
