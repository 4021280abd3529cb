#pragma once
// The address scheme of the service: the domain requests go to and the format text of a request
// address, "<domain>/api/v1/{0}", whose placeholder receives the endpoint path.

#include <optional>
#include <string>
#include <string_view>

#include "sdk/client/vellacor_settings.hpp"

namespace vellacor {

class VellacorClientSettingsInfo {
public:
    static constexpr std::string_view Https = "https://";
    static constexpr std::string_view DefaultDomain = VellacorSettings::DefaultServiceHost;
    static constexpr std::string_view DefaultVersion = "v1";

    // The default host: Domain is the bare host, the format "https://<host>/api/v1/{0}".
    VellacorClientSettingsInfo();
    // A proxy domain. Blank means the default host; a text with neither "." nor ":" throws
    // ArgumentException("Invalid parameter \"domain\""); "https://" is put in front unless the
    // text contains "http".
    explicit VellacorClientSettingsInfo(std::string_view domain);

    const std::string& Domain() const { return domain_; }
    const std::string& BaseRequest() const { return baseRequest_; }
    const std::string& BaseRequestUrlFormat() const { return baseRequestUrlFormat_; }

private:
    std::string domain_;
    std::string baseRequest_;
    std::string baseRequestUrlFormat_;
};

}  // namespace vellacor
