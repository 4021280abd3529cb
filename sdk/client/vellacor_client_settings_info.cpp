/*
 * Turns a proxy domain or the default host into the request address format, using plain text
 * searches rather than address parsing.
 */
#include "sdk/client/vellacor_client_settings_info.hpp"

#include "sdk/client/string_extensions.hpp"
#include "sdk/client/vellacor_exception.hpp"

namespace vellacor {

namespace {

constexpr std::string_view kBaseRequest = "/api/v1/";

}  // namespace

VellacorClientSettingsInfo::VellacorClientSettingsInfo()
    : domain_(DefaultDomain),
      baseRequest_(kBaseRequest),
      baseRequestUrlFormat_(std::string(Https) + std::string(DefaultDomain) + std::string(kBaseRequest) +
                            "{0}") {}

VellacorClientSettingsInfo::VellacorClientSettingsInfo(std::string_view domain) {
    std::string text = IsBlank(domain) ? std::string(DefaultDomain) : std::string(domain);
    if (text.find('.') == std::string::npos && text.find(':') == std::string::npos) {
        throw ArgumentException("Invalid parameter \"domain\"");
    }
    if (text.find("http") == std::string::npos) text = std::string(Https) + text;
    domain_ = text;
    baseRequest_ = kBaseRequest;
    baseRequestUrlFormat_ = text + std::string(kBaseRequest) + "{0}";
}

}  // namespace vellacor
