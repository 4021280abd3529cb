/*
 * Builds a client from a key and settings, filling in the defaults for whatever the caller leaves
 * out. Both constructors end in the two-value one, where the key is resolved, checked and put into
 * the request headers before the endpoint is created with a reference to the client. A missing or
 * blank key makes construction throw, so the caller gets no half-built client.
 */
#include "sdk/skybox/vellacor_client.hpp"

#include "sdk/client/string_extensions.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "sdk/client/vellacor_settings.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"

namespace vellacor {

namespace {

constexpr std::string_view kClassName = "VellacorClient";

// Without a configuration the result may be empty; RequireAuthentication then asks for the default
// once more before it throws.
std::optional<VellacorAuthentication> AuthenticationFrom(
    const std::optional<VellacorConfiguration>& configuration) {
    if (configuration) return VellacorAuthentication(*configuration);
    return VellacorAuthentication::Default();
}

std::optional<VellacorClientSettings> SettingsFrom(
    const std::optional<VellacorConfiguration>& configuration) {
    if (configuration) return VellacorClientSettings(configuration);
    return VellacorClientSettings::Default();
}

VellacorAuthentication RequireAuthentication(std::optional<VellacorAuthentication> authentication) {
    if (!authentication) authentication = VellacorAuthentication::Default();
    if (!authentication) {
        throw AuthenticationException("Missing Authentication for " + std::string(kClassName));
    }
    return std::move(*authentication);
}

VellacorClientSettings RequireSettings(std::optional<VellacorClientSettings> settings) {
    if (!settings) settings = VellacorClientSettings::Default();
    return std::move(*settings);
}

}  // namespace

// Braces: the key is read (and may fail) before the settings are built and become the default.
VellacorClient::VellacorClient(const std::optional<VellacorConfiguration>& configuration)
    : VellacorClient{AuthenticationFrom(configuration), SettingsFrom(configuration)} {}

VellacorClient::VellacorClient(std::optional<VellacorAuthentication> authentication,
                               std::optional<VellacorClientSettings> settings)
    : authentication_(RequireAuthentication(std::move(authentication))),
      settings_(RequireSettings(std::move(settings))) {
    // Must come before the headers are set up, because that step reads Info() without checking it.
    ValidateAuthentication();
    SetupDefaultRequestHeaders();
    // Created last, so the endpoint is given a client whose key, settings and headers are in
    // place.
    skyboxEndpoint_ = std::make_unique<vellacor::SkyboxEndpoint>(*this);
}

// Defined here, where SkyboxEndpoint is complete: the header just declares it, and unique_ptr
// needs the full type to delete it.
VellacorClient::~VellacorClient() = default;

void VellacorClient::ValidateAuthentication() {
    if (!authentication_.Info()) {
        throw InvalidCredentialException("Invalid VellacorAuthentication");
    }
    if (IsBlank(authentication_.Info()->ApiKey())) {
        throw AuthenticationException("You must provide API authentication.  Please refer to " +
                                      std::string(VellacorSettings::AuthenticationDocumentationUrl) +
                                      " for details.");
    }
    hasValidAuthentication_ = true;
}

void VellacorClient::SetupDefaultRequestHeaders() {
    StringMap headers;
    headers["User-Agent"] = std::string(UserAgent);
    headers["x-api-key"] = authentication_.Info()->ApiKey();
    defaultRequestHeaders_ = std::move(headers);
}

}  // namespace vellacor
