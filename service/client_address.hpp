#pragma once
// The address of the client a request comes from. Behind a reverse proxy every connection comes
// from the proxy, which names the client in X-Forwarded-For; that header is believed only when the
// connection comes from a proxy the operator named (anyone else could write any address in it).

#include <string>
#include <vector>

namespace service {

class ClientAddress {
public:
    // `trustedProxies`: IPv4 or IPv6 addresses; throws std::invalid_argument naming one that is not.
    explicit ClientAddress(std::vector<std::string> trustedProxies = {});

    // `peer` is the connection's address, `forwardedFor` the X-Forwarded-For header (may be empty).
    // From a trusted proxy: the last address in the header that is not itself a trusted proxy
    // (proxies append the address they saw, so the ones before it are the client's own claims).
    // Otherwise, or when the header holds no usable address, `peer`.
    std::string Of(const std::string& peer, const std::string& forwardedFor) const;

    bool Trusts(const std::string& address) const;

private:
    std::vector<std::string> trusted_;  // in canonical text form
};

}  // namespace service
