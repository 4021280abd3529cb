/*
 * Builds request addresses from the client's base address, the endpoint's root and a query, and
 * combines the two debug switches.
 */
#include "sdk/skybox/vellacor_base_endpoint.hpp"

#include "engine/net/url_escape.hpp"
#include "sdk/skybox/vellacor_client.hpp"

namespace vellacor {

// The endpoint's switch can only add logging; it cannot silence a client that has debug on.
bool VellacorBaseEndpoint::EnableDebug() const {
    return enableDebug || client->EnableDebug();
}

std::string VellacorBaseEndpoint::GetUrl(std::string_view endpoint,
                                         const std::optional<StringMap>& queryParameters) const {
    std::string url = client->Settings().BaseRequestUrlFormat();
    std::string path = Root() + std::string(endpoint);
    // The path replaces the first "{0}", or is appended when the base has none: "base/{0}" with
    // "skybox/menu" gives "base/skybox/menu".
    if (auto placeholder = url.find("{0}"); placeholder != std::string::npos) {
        url.replace(placeholder, 3, path);
    } else {
        url += path;
    }
    if (!queryParameters || queryParameters->empty()) return url;
    url += '?';
    // Puts "&" between pairs only, so two pairs give "?a=1&b=2".
    bool first = true;
    for (const auto& [key, value] : *queryParameters) {
        if (!first) url += '&';
        first = false;
        url += engine::EscapeUrl(key);
        url += '=';
        url += engine::EscapeUrl(value);
    }
    return url;
}

}  // namespace vellacor
