#pragma once
// The service client: the key in use, the address scheme, the headers sent with every request
// ("User-Agent" and "x-api-key") and the Skybox endpoint. The process normally holds one, shared
// by the generator, the screens and the tools. Not copyable: the endpoint points back to it.

#include <memory>
#include <optional>

#include "sdk/client/string_map.hpp"
#include "sdk/client/vellacor_authentication.hpp"
#include "sdk/client/vellacor_client_settings.hpp"
#include "sdk/client/vellacor_configuration.hpp"
#include "sdk/skybox/json_serialization_options.hpp"

namespace vellacor {

class SkyboxEndpoint;

class VellacorClient {
public:
    static constexpr std::string_view UserAgent = "com.vellacor.sdk";

    // With a configuration: its key (InvalidCredentialException "apiKey" when blank) and its
    // proxy domain. Without: the default authentication (key lookup) and default settings.
    explicit VellacorClient(const std::optional<VellacorConfiguration>& configuration = std::nullopt);
    // Absent values take the defaults. Throws AuthenticationException
    // ("Missing Authentication for VellacorClient") when no key can be found, and whatever
    // ValidateAuthentication throws.
    VellacorClient(std::optional<VellacorAuthentication> authentication,
                   std::optional<VellacorClientSettings> settings);
    ~VellacorClient();
    VellacorClient(const VellacorClient&) = delete;
    VellacorClient& operator=(const VellacorClient&) = delete;

    // True once ValidateAuthentication passed; callers clear it when the service rejects the key.
    bool HasValidAuthentication() const { return hasValidAuthentication_; }
    void SetHasValidAuthentication(bool valid) { hasValidAuthentication_ = valid; }
    const VellacorAuthentication& Authentication() const { return authentication_; }
    const VellacorClientSettings& Settings() const { return settings_; }
    // Sent with every request, in this order: "User-Agent", "x-api-key".
    const StringMap& DefaultRequestHeaders() const { return defaultRequestHeaders_; }
    void SetDefaultRequestHeaders(StringMap headers) { defaultRequestHeaders_ = std::move(headers); }
    // Always false; endpoints have their own switch.
    bool EnableDebug() const { return false; }

    vellacor::SkyboxEndpoint& SkyboxEndpoint() const { return *skyboxEndpoint_; }

    // Throws InvalidCredentialException ("Invalid VellacorAuthentication") without a key record,
    // AuthenticationException (pointing at the documentation) for a blank key; else marks the
    // authentication valid.
    void ValidateAuthentication();

    // The JSON settings every reply is read with and every record written with.
    static const vellacor::JsonSerializationOptions& JsonSerializationOptions() {
        return vellacor::JsonSerializationOptions::Default();
    }

private:
    void SetupDefaultRequestHeaders();

    bool hasValidAuthentication_ = false;
    VellacorAuthentication authentication_;
    VellacorClientSettings settings_;
    StringMap defaultRequestHeaders_;
    std::unique_ptr<vellacor::SkyboxEndpoint> skyboxEndpoint_;
};

}  // namespace vellacor
