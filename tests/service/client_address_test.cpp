// Which address a request is logged under: X-Forwarded-For counts only from a trusted proxy, and
// then only the hops the trusted proxies added.

#include <gtest/gtest.h>

#include "service/client_address.hpp"

namespace service::testing {
namespace {

// Checks ClientAddress through Of, which takes the connecting peer and the raw forwarded header
// and gives one address, first with three trusted proxies and then with none, and checks that the
// constructor refuses a proxy entry that is no IP address.
TEST(ClientAddressTest, TheForwardedAddressIsBelievedOnlyFromATrustedProxy) {
    const ClientAddress address({"127.0.0.1", "10.0.0.2", "::1"});
    struct Case {
        const char* name;
        const char* peer;
        const char* forwardedFor;
        const char* client;
    };
    const Case cases[] = {
        {"direct client, no header", "198.51.100.4", "", "198.51.100.4"},
        {"direct client claiming an address", "198.51.100.4", "203.0.113.9", "198.51.100.4"},
        {"through the proxy", "127.0.0.1", "203.0.113.9", "203.0.113.9"},
        {"through the proxy, IPv6 loopback", "::1", "2001:db8::7", "2001:db8::7"},
        {"a client's own claim before the proxy's hop", "127.0.0.1", "192.0.2.1, 203.0.113.9", "203.0.113.9"},
        {"two trusted proxies in a row", "127.0.0.1", "203.0.113.9, 10.0.0.2", "203.0.113.9"},
        {"spaces and canonical form", "127.0.0.1", "  2001:DB8:0:0::7 ", "2001:db8::7"},
        {"a hop that is no address", "127.0.0.1", "192.0.2.1, unknown", "127.0.0.1"},
        {"only trusted hops", "127.0.0.1", "10.0.0.2", "127.0.0.1"},
        {"proxy without the header", "127.0.0.1", "", "127.0.0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(address.Of(c.peer, c.forwardedFor), c.client) << c.name;
    }
}

TEST(ClientAddressTest, NothingIsTrustedByDefaultAndAProxyMustBeAnAddress) {
    EXPECT_EQ(ClientAddress().Of("127.0.0.1", "203.0.113.9"), "127.0.0.1");
    for (const char* bad : {"localhost", "10.0.0.0/8", "", "1.2.3"}) {
        EXPECT_THROW(ClientAddress({bad}), std::invalid_argument) << bad;
    }
}

}  // namespace
}  // namespace service::testing
