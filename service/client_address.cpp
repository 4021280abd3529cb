/*
 * Decides which address a request is attributed to when it may have passed through proxies. The
 * constructor stores the proxies in canonical text, and Of and Trusts bring addresses to the same
 * form, so comparing strings is enough.
 */
#include "service/client_address.hpp"

#include <arpa/inet.h>

#include <optional>
#include <stdexcept>

#include "engine/core/string_utils.hpp"

namespace service {
namespace {

// The address in canonical form ("::ffff:10.0.0.1" and "10.0.0.1" stay distinct), if it is one.
std::optional<std::string> Canonical(const std::string& text) {
    // Sixteen bytes hold either family; IPv4 fills four.
    unsigned char bytes[16];
    char out[INET6_ADDRSTRLEN];
    if (inet_pton(AF_INET, text.c_str(), bytes) == 1) return inet_ntop(AF_INET, bytes, out, sizeof out);
    if (inet_pton(AF_INET6, text.c_str(), bytes) == 1) return inet_ntop(AF_INET6, bytes, out, sizeof out);
    return std::nullopt;
}

}  // namespace

ClientAddress::ClientAddress(std::vector<std::string> trustedProxies) {
    for (const auto& proxy : trustedProxies) {
        auto canonical = Canonical(std::string(engine::Trim(proxy)));
        // Throwing here means no object exists with only part of its list.
        if (!canonical) throw std::invalid_argument("a trusted proxy must be an IP address, not \"" + proxy + "\"");
        trusted_.push_back(*canonical);
    }
}

bool ClientAddress::Trusts(const std::string& address) const {
    auto canonical = Canonical(address);
    if (!canonical) return false;
    for (const auto& proxy : trusted_) {
        if (proxy == *canonical) return true;
    }
    return false;
}

std::string ClientAddress::Of(const std::string& peer, const std::string& forwardedFor) const {
    if (forwardedFor.empty() || !Trusts(peer)) return peer;
    std::string_view rest = forwardedFor;
    // Walks the header from right to left. With A and B trusted, peer A and header "X, C, B", B is
    // skipped, C is returned and X is never looked at.
    while (!rest.empty()) {
        const auto comma = rest.rfind(',');
        const std::string item(engine::Trim(comma == std::string_view::npos ? rest : rest.substr(comma + 1)));
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(0, comma);
        auto canonical = Canonical(item);
        if (!canonical) return peer;  // a hop we cannot read: nothing before it can be believed
        if (!Trusts(*canonical)) return *canonical;
    }
    // Every hop listed was a trusted proxy, so no client was named.
    return peer;
}

}  // namespace service
