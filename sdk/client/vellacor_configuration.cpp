#include "sdk/client/vellacor_configuration.hpp"

#include <algorithm>
#include <system_error>

#include <nlohmann/json.hpp>

#include "engine/core/application.hpp"
#include "engine/io/file_system.hpp"
#include "sdk/client/vellacor_exception.hpp"

namespace vellacor {

namespace {

// Keeps a member that is left out or null, read as empty, apart from one of the wrong type, such
// as a number, which throws.
std::string ReadMember(const nlohmann::json& object, const char* name, const std::filesystem::path& path) {
    auto it = object.find(name);
    if (it == object.end() || it->is_null()) return {};
    if (!it->is_string()) {
        throw ArgumentException("Invalid configuration asset \"" + path.string() + "\": \"" + name +
                                "\" must be a text");
    }
    return it->get<std::string>();
}

bool EndsWith(const std::string& text, std::string_view suffix) {
    // The size test must come first: the subtraction would wrap around for a text shorter than the
    // suffix.
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The configuration assets of `folder`, in file-name order.
std::vector<std::filesystem::path> AssetFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // The error_code overloads keep a missing folder from throwing: a failed open skips the loop,
    // and a failed step ends it with the files found so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const auto name = it->path().filename().string();
        std::error_code typeError;
        if (EndsWith(name, VellacorConfiguration::AssetSuffix) && it->is_regular_file(typeError)) {
            files.push_back(it->path());
        }
    }
    // Directory iteration has no specified order, so without the sort the "first" asset could
    // differ between machines.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().string() < b.filename().string(); });
    return files;
}

}  // namespace

VellacorConfiguration VellacorConfiguration::FromFile(const std::filesystem::path& path) {
    std::string text;
    try {
        text = engine::fs::ReadAllText(path);
    } catch (const std::exception& error) {
        throw ArgumentException("Invalid configuration asset \"" + path.string() + "\": " + error.what(),
                                std::current_exception());
    }
    nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        throw ArgumentException("Invalid configuration asset \"" + path.string() +
                                "\": expected a JSON object {\"apiKey\": ..., \"proxyDomainUrl\": ...}");
    }
    VellacorConfiguration configuration(ReadMember(json, "apiKey", path), ReadMember(json, "proxyDomainUrl", path));
    if (auto cap = json.find("maxReplyBytes"); cap != json.end() && !cap->is_null()) {
        if (!cap->is_number_unsigned() || cap->get<std::uint64_t>() == 0) {
            throw ArgumentException("Invalid configuration asset \"" + path.string() +
                                    "\": \"maxReplyBytes\" must be a number of bytes above 0");
        }
        configuration.SetMaxReplyBytes(cap->get<std::uint64_t>());
    }
    return configuration;
}

std::vector<VellacorConfiguration> VellacorConfiguration::LoadAll(const std::filesystem::path& assetsFolder) {
    std::vector<VellacorConfiguration> configurations;
    for (const auto& file : AssetFiles(assetsFolder)) configurations.push_back(FromFile(file));
    return configurations;
}

std::vector<VellacorConfiguration> VellacorConfiguration::LoadAll() {
    return LoadAll(std::filesystem::path(engine::Application::AssetsPath()));
}

std::optional<VellacorConfiguration> VellacorConfiguration::FindPackaged() {
    // Only the first asset is read: a later one never stands in the way of the first.
    const auto files = AssetFiles(std::filesystem::path(engine::Application::AssetsPath()));
    if (files.empty()) return std::nullopt;
    return FromFile(files.front());
}

}  // namespace vellacor
