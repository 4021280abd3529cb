#pragma once
// The address scheme a client uses, from the configuration's proxy domain or the default host.
// Every settings object built becomes the process-wide default (`cachedDefault`).

#include <optional>
#include <string>

#include "sdk/client/vellacor_client_settings_info.hpp"
#include "sdk/client/vellacor_configuration.hpp"

namespace vellacor {

class VellacorClientSettings {
public:
    // The current default settings, shared by the process; starts empty. Main thread only.
    static std::optional<VellacorClientSettings> cachedDefault;

    // The default host; becomes cachedDefault.
    VellacorClientSettings();
    // From the configuration's proxy domain; when absent, from the first packaged configuration
    // asset (logging a warning that passing one would be faster), else the default host. May
    // throw ArgumentException for a bad proxy domain. A reply cap the configuration names becomes
    // the process's RestLimits::maxReplyBytes. Becomes cachedDefault.
    explicit VellacorClientSettings(const std::optional<VellacorConfiguration>& configuration);

    const VellacorClientSettingsInfo& Info() const { return info_; }
    const std::string& BaseRequestUrlFormat() const { return info_.BaseRequestUrlFormat(); }

    // cachedDefault if set, else settings from an absent configuration. Never absent.
    static VellacorClientSettings Default();

private:
    VellacorClientSettingsInfo info_;
};

}  // namespace vellacor
