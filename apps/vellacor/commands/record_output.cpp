#include "apps/vellacor/commands/record_output.hpp"

#include <iomanip>
#include <ostream>

#include "apps/vellacor/argument_parser.hpp"
#include "apps/vellacor/cli_errors.hpp"
#include "engine/io/file_system.hpp"
#include "sdk/client/rest.hpp"
#include "sdk/skybox/default_export_options.hpp"
#include "engine/core/string_utils.hpp"

namespace vellacor::cli {
namespace {

// A name from the service is used as a file name only when it cannot name a folder or leave one.
bool IsPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\\\0", 3)) == std::string::npos;
}

}  // namespace

std::string SkyboxStateLine(const SkyboxInfo& skybox) {
    std::string line = "skybox " + std::to_string(skybox.Id()) + ": " + engine::Lower(EnumName(skybox.Status()));
    if (IsRunning(skybox.Status())) {
        line += ", queue position " + std::to_string(skybox.QueuePosition());
    }
    return line;
}

std::string ExportStateLine(const SkyboxExportRequest& job, const std::string& optionName,
                            std::int32_t skyboxId) {
    std::string line = "export " + job.Id() + " (" + optionName + ") of skybox " +
                       std::to_string(skyboxId) + ": " + engine::Lower(EnumName(job.Status()));
    if (IsRunning(job.Status())) line += ", queue position " + std::to_string(job.QueuePosition());
    return line;
}

void PrintSkybox(CliSession& session, const SkyboxInfo& skybox) {
    std::ostream& out = session.Out();
    if (session.Options().json) {
        out << skybox.ToString() << "\n";
        return;
    }
    auto row = [&out](std::string_view label, const std::string& value) {
        if (value.empty()) return;
        out << "  " << std::left << std::setw(11) << (std::string(label) + ":") << value << "\n";
    };
    out << "skybox " << skybox.Id();
    if (!skybox.ObfuscatedId().empty()) out << " (" << skybox.ObfuscatedId() << ")";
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
        out << "    " << std::left << std::setw(24) << key << " " << url << "\n";
    }
}

std::int32_t SkyboxIdArgument(const ParsedArguments& arguments) {
    return ParseInt32("ID", arguments.Positionals().at(0), 1);
}

void PrepareOutputFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error || !std::filesystem::is_directory(folder)) {
        throw UsageError("--out \"" + folder.string() + "\" cannot be used as a folder" +
                         (error ? ": " + error.message() : std::string()));
    }
}

engine::Task<std::filesystem::path> SaveExportAsync(SkyboxInfoPtr skybox, std::string key,
                                                    std::string url, std::filesystem::path folder,
                                                    bool debug, engine::CancellationToken token) {
    std::string name;
    if (!Rest::TryGetFileNameFromUrl(url, name)) name = skybox->CacheFileName(key, url);
    if (!IsPlainFileName(name)) name = "skybox-" + std::to_string(skybox->Id()) + "-" + key;
    const std::filesystem::path target = folder / name;
    if (engine::fs::Exists(target)) co_return target;

    std::string cached;
    const SkyboxExportOption* option = DefaultExportOptions::Find(key);
    if (option && skybox->TryGetAssetCachePath(*option, cached)) {
        static constexpr std::string_view kFileScheme = "file://";
        if (cached.starts_with(kFileScheme)) cached.erase(0, kFileScheme.size());
        engine::fs::WriteAllBytesAtomic(target, engine::fs::ReadAllBytes(cached));
        co_return target;
    }
    auto written = co_await Rest::DownloadFileAsync(url, name, target.string(), debug, token);
    co_return std::filesystem::path(written);
}

}  // namespace vellacor::cli
