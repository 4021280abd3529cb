#pragma once
// The configuration asset packaged with the app: the API key and an optional proxy domain the
// client sends its requests through. Configuration assets are the files named
// "*.vellacor-config.json" directly inside the packaged assets folder
// (engine::Application::AssetsPath()), each a JSON object {"apiKey": ..., "proxyDomainUrl": ...,
// "maxReplyBytes": ...} (the last optional: the largest API reply taken, RestLimits); they are
// enumerated in file-name order.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vellacor {

class VellacorConfiguration {
public:
    // The suffix that marks a configuration asset among the packaged assets.
    static constexpr const char* AssetSuffix = ".vellacor-config.json";

    VellacorConfiguration() = default;
    VellacorConfiguration(std::string apiKey, std::string proxyDomainUrl = {})
        : _apiKey(std::move(apiKey)), _proxyDomainUrl(std::move(proxyDomainUrl)) {}

    // "The api key."
    const std::string& ApiKey() const { return _apiKey; }
    void SetApiKey(std::string apiKey) { _apiKey = std::move(apiKey); }
    // "Optional proxy domain to make requests though."
    const std::string& ProxyDomainUrl() const { return _proxyDomainUrl; }
    // The largest API reply the client takes, when the configuration names one; settings built
    // from the configuration make it the process's RestLimits::maxReplyBytes.
    const std::optional<std::uint64_t>& MaxReplyBytes() const { return _maxReplyBytes; }
    void SetMaxReplyBytes(std::optional<std::uint64_t> bytes) { _maxReplyBytes = bytes; }

    // Reads one asset. Members that are missing or null read as empty texts. Throws
    // ArgumentException naming the file when it cannot be read or is not such a JSON object.
    static VellacorConfiguration FromFile(const std::filesystem::path& path);
    // Every configuration asset in `assetsFolder`, in file-name order (none when the folder does
    // not exist).
    static std::vector<VellacorConfiguration> LoadAll(const std::filesystem::path& assetsFolder);
    // Every configuration asset packaged with the app.
    static std::vector<VellacorConfiguration> LoadAll();
    // The first packaged configuration asset, if there is one.
    static std::optional<VellacorConfiguration> FindPackaged();

private:
    std::string _apiKey;
    std::string _proxyDomainUrl;
    std::optional<std::uint64_t> _maxReplyBytes;
};

}  // namespace vellacor
