#pragma once
// The base of the client's endpoint objects: the owning client, the debug switch and the builder
// of request addresses.

#include <optional>
#include <string>
#include <string_view>

#include "sdk/client/string_map.hpp"

namespace vellacor {

class VellacorClient;

class VellacorBaseEndpoint {
public:
    // `client` owns the endpoint and outlives it.
    explicit VellacorBaseEndpoint(VellacorClient& client) : client(&client) {}
    virtual ~VellacorBaseEndpoint() = default;
    VellacorBaseEndpoint(const VellacorBaseEndpoint&) = delete;
    VellacorBaseEndpoint& operator=(const VellacorBaseEndpoint&) = delete;

    VellacorClient& Client() const { return *client; }

    // Put in front of every path of this endpoint.
    virtual std::string Root() const { return {}; }

    // The endpoint's own switch or the client's: every validated response is then logged.
    bool EnableDebug() const;
    // A diagnostics switch (the command-line client's --debug); off by default.
    void SetEnableDebug(bool enabled) { enableDebug = enabled; }

    // The absolute address of `endpoint` (a path below the API root, "skybox/menu"), with the
    // query pairs in their order, keys and values URL-escaped (a space as "+").
    std::string GetUrl(std::string_view endpoint,
                       const std::optional<StringMap>& queryParameters = std::nullopt) const;

protected:
    VellacorClient* client;
    bool enableDebug = false;
};

}  // namespace vellacor
