#pragma once
// Finds and holds the API key of the service client. The key comes from the packaged
// configuration asset, a key file ".vellacor" found by walking up from the working folder or the
// home folder, or the environment variables VELLACOR_API_KEY / VELLA_COR_API_KEY. Every
// authentication built from a key becomes the process-wide default (`cachedDefault`).

#include <optional>
#include <string>
#include <string_view>

#include "sdk/client/vellacor_auth_info.hpp"
#include "sdk/client/vellacor_configuration.hpp"

namespace vellacor {

class VellacorAuthentication {
public:
    static constexpr std::string_view CONFIG_FILE = ".vellacor";
    static constexpr std::string_view VELLACOR_API_KEY = "VELLACOR_API_KEY";
    static constexpr std::string_view VELLA_COR_API_KEY = "VELLA_COR_API_KEY";

    // The current default authentication, shared by the process; starts empty. Main thread only.
    static std::optional<VellacorAuthentication> cachedDefault;

    // No key; does not touch cachedDefault.
    VellacorAuthentication() = default;
    // Throws InvalidCredentialException("apiKey") for a blank key; becomes cachedDefault.
    explicit VellacorAuthentication(std::string apiKey);
    // Becomes cachedDefault.
    explicit VellacorAuthentication(VellacorAuthInfo info);
    // As from the configuration's ApiKey.
    explicit VellacorAuthentication(const VellacorConfiguration& configuration);

    // The key record; absent for an empty authentication.
    const std::optional<VellacorAuthInfo>& Info() const { return info_; }

    // cachedDefault if set; else the result of LoadDefault (which, when found, caches itself).
    // Absent when no key could be found; the next call searches again.
    static std::optional<VellacorAuthentication> Default();

    // From `configuration`, or (when absent) the first packaged configuration asset, logging a
    // warning that passing one would be faster. Absent when there is none.
    static std::optional<VellacorAuthentication> LoadFromAsset(
        const std::optional<VellacorConfiguration>& configuration = std::nullopt);
    // VELLACOR_API_KEY, or VELLA_COR_API_KEY when the first is blank.
    static std::optional<VellacorAuthentication> LoadFromEnvironment();
    // The key file walk. A blank `directory` is the working folder, a blank `filename`
    // ".vellacor". With `searchUp`, parent folders are tried until a key record is found; the
    // file-system root itself is never examined. A file that is a JSON object ends the walk with
    // its "apiKey" (absent when missing or empty); other files are read as lines of
    // "NAME=key" / "NAME: key", the last match winning, and a file without any match throws
    // InvalidCredentialException("apiKey").
    static std::optional<VellacorAuthentication> LoadFromDirectory(std::string_view directory = {},
                                                                   std::string_view filename = CONFIG_FILE,
                                                                   bool searchUp = true);
    // Asset, working-folder walk, home-folder walk, environment: the first that yields a key.
    static std::optional<VellacorAuthentication> LoadDefault();
    // Environment, working-folder walk, home-folder walk, asset.
    static std::optional<VellacorAuthentication> LoadDefaultsReversed();

private:
    std::optional<VellacorAuthInfo> info_;
};

}  // namespace vellacor
