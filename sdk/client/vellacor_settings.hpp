#pragma once
// The addresses the service client is built with, in one place: the service host used when no
// proxy domain is configured, the documentation page named in the missing-key message, and the
// page where a user signs up for an API key. These are Vellacor's own addresses.

#include <string_view>

namespace vellacor {

struct VellacorSettings {
    // Host of the hosted Skybox service ("https://" + host + "/api/v1/").
    static constexpr std::string_view DefaultServiceHost = "api.vellacor.dev";
    // Where the API key and its use are explained.
    static constexpr std::string_view AuthenticationDocumentationUrl = "https://docs.vellacor.dev/api";
    // Where a user creates an API key.
    static constexpr std::string_view ApiKeySignUpUrl = "https://vellacor.dev/account/api-keys";
};

}  // namespace vellacor
