#include "sdk/client/vellacor_authentication.hpp"

#include <filesystem>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/io/file_system.hpp"
#include "sdk/client/string_extensions.hpp"

namespace vellacor {

namespace {

std::optional<std::string> ReadEnvironment(std::string_view name) {
    return engine::Application::GetEnvironmentVariable(std::string(name));
}

std::filesystem::path StartFolder(std::string_view directory) {
    std::filesystem::path folder = IsBlank(directory)
                                       ? engine::Application::WorkingDirectory()
                                       : std::filesystem::path(std::string(directory));
    folder = std::filesystem::absolute(folder).lexically_normal();
    // "/a/b/" names the folder b; without this its parent would be "/a/b" again.
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    return folder;
}

// The root of the file system has no parent folder (and is never examined).
bool HasParent(const std::filesystem::path& folder) { return folder.has_relative_path(); }

std::vector<std::string_view> SplitAny(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find_first_of(separators, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

// The line form: "NAME=key" or "NAME:key" for either key name; the last match in the file wins.
// The key is trimmed of white space (Unicode's, so a no-break or ideographic space goes too).
VellacorAuthInfo ReadKeyLines(const std::string& text) {
    std::string key;
    std::size_t lineStart = 0;
    // Lines end at LF, CRLF or a lone CR (files saved by old Mac editors); the empty line a CRLF
    // leaves between its two characters holds nothing.
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find_first_of("\r\n", lineStart);
        if (lineEnd == std::string::npos) lineEnd = text.size();
        std::string_view line(text.data() + lineStart, lineEnd - lineStart);
        const auto parts = SplitAny(line, "=:");
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (parts[i] == VellacorAuthentication::VELLACOR_API_KEY ||
                parts[i] == VellacorAuthentication::VELLA_COR_API_KEY) {
                key = std::string(Trim(parts[i + 1]));
            }
        }
        lineStart = lineEnd + 1;
    }
    return VellacorAuthInfo(key);
}

// The outcome of examining one key file: nothing there, or a record (whose key may be blank).
struct KeyFileRecord {
    std::string apiKey;
};

std::optional<KeyFileRecord> ReadKeyFile(const std::filesystem::path& path) {
    if (!engine::fs::Exists(path) || engine::fs::IsDirectory(path)) return std::nullopt;
    std::string text = engine::fs::ReadAllText(path);
    // A UTF-8 byte-order mark (as Windows editors write one) marks the encoding; it is not text.
    if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (!json.is_discarded() && json.is_object()) {
        auto it = json.find("apiKey");
        if (it != json.end() && it->is_string()) return KeyFileRecord{it->get<std::string>()};
        return KeyFileRecord{};
    }
    return KeyFileRecord{ReadKeyLines(text).ApiKey()};
}

}  // namespace

std::optional<VellacorAuthentication> VellacorAuthentication::cachedDefault;

VellacorAuthentication::VellacorAuthentication(std::string apiKey)
    : VellacorAuthentication(VellacorAuthInfo(std::move(apiKey))) {}

VellacorAuthentication::VellacorAuthentication(VellacorAuthInfo info) : info_(std::move(info)) {
    cachedDefault = *this;
}

VellacorAuthentication::VellacorAuthentication(const VellacorConfiguration& configuration)
    : VellacorAuthentication(configuration.ApiKey()) {}

std::optional<VellacorAuthentication> VellacorAuthentication::Default() {
    if (cachedDefault) return cachedDefault;
    auto loaded = LoadDefault();
    if (loaded) cachedDefault = loaded;
    return loaded;
}

std::optional<VellacorAuthentication> VellacorAuthentication::LoadFromAsset(
    const std::optional<VellacorConfiguration>& configuration) {
    std::optional<VellacorConfiguration> found = configuration;
    if (!found) {
        engine::Log::Warning(
            "This can be speed this up by passing a VellacorConfiguration to the "
            "VellacorAuthentication.ctr");
        found = VellacorConfiguration::FindPackaged();
    }
    if (!found) return std::nullopt;
    return VellacorAuthentication(found->ApiKey());
}

std::optional<VellacorAuthentication> VellacorAuthentication::LoadFromEnvironment() {
    std::optional<std::string> value = ReadEnvironment(VELLACOR_API_KEY);
    if (!value || IsBlank(*value)) value = ReadEnvironment(VELLA_COR_API_KEY);
    if (!value || value->empty()) return std::nullopt;
    return VellacorAuthentication(*value);
}

std::optional<VellacorAuthentication> VellacorAuthentication::LoadFromDirectory(std::string_view directory,
                                                                                std::string_view filename,
                                                                                bool searchUp) {
    const std::string name = IsBlank(filename) ? std::string(CONFIG_FILE) : std::string(filename);
    std::filesystem::path folder = StartFolder(directory);
    std::optional<KeyFileRecord> record;
    while (!record && HasParent(folder)) {
        record = ReadKeyFile(folder / name);
        if (!searchUp) break;
        folder = folder.parent_path();
    }
    if (!record || record->apiKey.empty()) return std::nullopt;
    return VellacorAuthentication(VellacorAuthInfo(std::move(record->apiKey)));
}

std::optional<VellacorAuthentication> VellacorAuthentication::LoadDefault() {
    if (auto found = LoadFromAsset()) return found;
    if (auto found = LoadFromDirectory({}, CONFIG_FILE, true)) return found;
    if (auto found = LoadFromDirectory(engine::Application::HomeDirectory().string(),
                                       CONFIG_FILE, true)) {
        return found;
    }
    return LoadFromEnvironment();
}

std::optional<VellacorAuthentication> VellacorAuthentication::LoadDefaultsReversed() {
    if (auto found = LoadFromEnvironment()) return found;
    if (auto found = LoadFromDirectory({}, CONFIG_FILE, true)) return found;
    if (auto found = LoadFromDirectory(engine::Application::HomeDirectory().string(),
                                       CONFIG_FILE, true)) {
        return found;
    }
    return LoadFromAsset();
}

}  // namespace vellacor
