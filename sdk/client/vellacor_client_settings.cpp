#include "sdk/client/vellacor_client_settings.hpp"

#include "engine/core/log.hpp"
#include "sdk/client/rest_limits.hpp"

namespace vellacor {

std::optional<VellacorClientSettings> VellacorClientSettings::cachedDefault;

VellacorClientSettings::VellacorClientSettings() { cachedDefault = *this; }

VellacorClientSettings::VellacorClientSettings(
    const std::optional<VellacorConfiguration>& configuration) {
    std::optional<VellacorConfiguration> found = configuration;
    if (!found) {
        engine::Log::Warning(
            "This can be speed up by directly passing a VellacorConfiguration to the "
            "VellacorClientSettings.ctr");
        found = VellacorConfiguration::FindPackaged();
    }
    if (found) {
        info_ = VellacorClientSettingsInfo(found->ProxyDomainUrl());
        if (found->MaxReplyBytes()) {
            RestLimits limits = RestLimits::Current();
            limits.maxReplyBytes = *found->MaxReplyBytes();
            RestLimits::Set(limits);
        }
    }
    cachedDefault = *this;
}

VellacorClientSettings VellacorClientSettings::Default() {
    if (cachedDefault) return *cachedDefault;
    return VellacorClientSettings(std::nullopt);
}

}  // namespace vellacor
