/*
 * Checks how a client is assembled, either from a configuration or from an authentication and
 * settings, and how its endpoint turns a path and query pairs into an address. Bad credentials
 * surface in the constructor as InvalidCredentialException, so the tests read its message there.
 * Each test makes its own client; the static VellacorClientSettings::cachedDefault outlives them
 * and is reset by the test that inspects it.
 */
#include <gtest/gtest.h>

#include "sdk/client/vellacor_exception.hpp"
#include "sdk/client/vellacor_settings.hpp"
#include "sdk/skybox/skybox_endpoint.hpp"
#include "sdk/skybox/vellacor_client.hpp"

using namespace vellacor;

TEST(VellacorClientSetup, AConfigurationGivesTheKeyTheDomainAndTheHeadersInOrder) {
    VellacorClient client(VellacorConfiguration("secret-key", "http://127.0.0.1:8123"));
    EXPECT_TRUE(client.HasValidAuthentication());
    // The {0} stays in the format as the slot for the endpoint's path.
    EXPECT_EQ(client.Settings().BaseRequestUrlFormat(), "http://127.0.0.1:8123/api/v1/{0}");
    std::vector<std::pair<std::string, std::string>> headers(client.DefaultRequestHeaders().begin(),
                                                             client.DefaultRequestHeaders().end());
    EXPECT_EQ(headers, (std::vector<std::pair<std::string, std::string>>{
                           {"User-Agent", "com.vellacor.sdk"}, {"x-api-key", "secret-key"}}));
    EXPECT_FALSE(client.EnableDebug());
    // Compared by address: the endpoint refers back to the client that owns it, not to a copy.
    EXPECT_EQ(&client.SkyboxEndpoint().Client(), &client);
    EXPECT_FALSE(client.SkyboxEndpoint().EnableDebug());
    client.SkyboxEndpoint().SetEnableDebug(true);
    EXPECT_TRUE(client.SkyboxEndpoint().EnableDebug());
}

TEST(VellacorClientSetup, ABlankKeyFailsBeforeAnyRequest) {
    try {
        VellacorClient client(VellacorConfiguration("   ", "http://127.0.0.1:1"));
        FAIL() << "no error";
    } catch (const InvalidCredentialException& error) {
        // The message is just the name of the offending argument.
        EXPECT_STREQ(error.what(), "apiKey");
    }
}

// The key is read before the address: a configuration with a blank key and a bad proxy domain
// fails on the key, and a client that failed on its key leaves the default settings alone.
TEST(VellacorClientSetup, TheKeyIsCheckedBeforeTheSettingsAreBuilt) {
    // An earlier test may have left a default behind, which would spoil the final check that none
    // was stored.
    VellacorClientSettings::cachedDefault.reset();
    try {
        VellacorClient client(VellacorConfiguration("   ", "nodot"));
        FAIL() << "no error";
    } catch (const InvalidCredentialException& error) {
        EXPECT_STREQ(error.what(), "apiKey");
    }
    EXPECT_THROW(VellacorClient(VellacorConfiguration(" ", "http://127.0.0.1:1")), InvalidCredentialException);
    EXPECT_FALSE(VellacorClientSettings::cachedDefault.has_value());
}

TEST(VellacorClientSetup, AnAuthenticationWithoutKeyRecordIsRejected) {
    try {
        // Braces are needed: with parentheses this line would declare a function instead of
        // building a client.
        VellacorClient client{VellacorAuthentication(), VellacorClientSettings()};
        FAIL() << "no error";
    } catch (const InvalidCredentialException& error) {
        EXPECT_STREQ(error.what(), "Invalid VellacorAuthentication");
    }
}

TEST(VellacorClientUrl, BuildsAddressesWithEscapedQueryPairsInOrder) {
    VellacorClient client(VellacorAuthentication("k"), VellacorClientSettings());
    const auto& endpoint = client.SkyboxEndpoint();
    const std::string base =
        "https://" + std::string(VellacorSettings::DefaultServiceHost) + "/api/v1/";
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> query;
        std::string expected;
    };
    // Queries use form encoding: a blank becomes a plus, so a real plus must be sent as %2b. Other
    // characters are escaped byte by byte from UTF-8 in lower-case hex, which turns é into %c3%a9.
    // Keys are escaped like values.
    const Case cases[] = {
        {"no query", {}, base + "skybox/menu"},
        {"model", {{"model_version", "3"}}, base + "skybox/menu?model_version=3"},
        {"blank as plus", {{"query", "red sky"}}, base + "skybox/menu?query=red+sky"},
        {"ampersand", {{"query", "a&b"}}, base + "skybox/menu?query=a%26b"},
        {"order kept",
         {{"limit", "18"}, {"offset", "0"}, {"order", "DESC"}},
         base + "skybox/menu?limit=18&offset=0&order=DESC"},
        {"escaped key and utf-8", {{"a b", "é/+"}}, base + "skybox/menu?a+b=%c3%a9%2f%2b"},
    };
    for (const auto& c : cases) {
        StringMap query;
        for (const auto& [key, value] : c.query) query[key] = value;
        EXPECT_EQ(endpoint.GetUrl("skybox/menu", query), c.expected) << c.name;
    }
    // Leaving the query out gives the same address as an empty one, with no trailing question
    // mark.
    EXPECT_EQ(endpoint.GetUrl("skybox/menu"), base + "skybox/menu");
}
