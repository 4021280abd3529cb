/*
 * Checks how client settings turn a proxy domain into the address format for requests, and where
 * they find their configuration: the one passed in, the packaged JSON asset, or the service's own
 * host when there is neither. Building settings also has effects outside the object: the newest
 * become the shared default, and a configuration asset can change the shared reply cap in
 * RestLimits. The tests clear or reset that state between steps, so the order of their statements
 * matters.
 */
#include "sdk/client/vellacor_client_settings.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "engine/core/application.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/io/file_system.hpp"
#include "sdk/client/rest_limits.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "sdk/client/vellacor_settings.hpp"
#include "tests/sdk/client/client_fixture.hpp"

namespace vellacor {
namespace {

using SettingsTest = testing::ClientTest;

struct DomainCase {
    const char* name;
    const char* domain;
    const char* expectedDomain;  // nullptr: the domain is refused
    // Also nullptr for a refused domain, and not read then, because the test returns before it
    // compares formats.
    const char* expectedFormat;
};

// ClientTest is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second ::testing::Test base.
class SettingsInfoTest : public SettingsTest, public ::testing::WithParamInterface<DomainCase> {};

TEST_P(SettingsInfoTest, ProxyDomainGivesTheAddressFormat) {
    const DomainCase& c = GetParam();
    if (c.expectedDomain == nullptr) {
        try {
            VellacorClientSettingsInfo info(c.domain);
            // FAIL returns from the test, so a constructor that accepts the domain can't pass
            // unnoticed.
            FAIL() << "expected ArgumentException";
        } catch (const ArgumentException& error) {
            EXPECT_STREQ(error.what(), "Invalid parameter \"domain\"");
        }
        return;
    }
    VellacorClientSettingsInfo info(c.domain);
    EXPECT_EQ(info.Domain(), c.expectedDomain);
    EXPECT_EQ(info.BaseRequest(), "/api/v1/");
    EXPECT_EQ(info.BaseRequestUrlFormat(), c.expectedFormat);
}

INSTANTIATE_TEST_SUITE_P(
    Domains, SettingsInfoTest,
    ::testing::Values(
        DomainCase{"blank_is_the_default_host", "  ", "https://api.vellacor.dev", "https://api.vellacor.dev/api/v1/{0}"},
        DomainCase{"host_and_port", "127.0.0.1:8080", "https://127.0.0.1:8080", "https://127.0.0.1:8080/api/v1/{0}"},
        DomainCase{"host_name", "proxy.vellacor.test", "https://proxy.vellacor.test",
                   "https://proxy.vellacor.test/api/v1/{0}"},
        DomainCase{"http_kept", "http://127.0.0.1:9000", "http://127.0.0.1:9000", "http://127.0.0.1:9000/api/v1/{0}"},
        DomainCase{"https_kept", "https://proxy.vellacor.test", "https://proxy.vellacor.test",
                   "https://proxy.vellacor.test/api/v1/{0}"},
        DomainCase{"http_anywhere_kept", "localhost:80/httpproxy", "localhost:80/httpproxy",
                   "localhost:80/httpproxy/api/v1/{0}"},
        DomainCase{"single_word_refused", "localhost", nullptr, nullptr},
        DomainCase{"http_word_refused", "http", nullptr, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsTest, DefaultInfoUsesTheServiceHost) {
    VellacorClientSettingsInfo info;
    EXPECT_EQ(info.Domain(), VellacorSettings::DefaultServiceHost);
    EXPECT_EQ(info.BaseRequestUrlFormat(), "https://api.vellacor.dev/api/v1/{0}");
}

TEST_F(SettingsTest, SettingsComeFromTheConfigurationGivenOrPackaged) {
    engine::LogCapture log;
    VellacorClientSettings fromGiven(VellacorConfiguration("k", "127.0.0.1:7000"));
    EXPECT_EQ(fromGiven.BaseRequestUrlFormat(), "https://127.0.0.1:7000/api/v1/{0}");
    VellacorClientSettings withoutProxy(VellacorConfiguration("k", ""));
    EXPECT_EQ(withoutProxy.Info().Domain(), "https://api.vellacor.dev");
    // A configuration passed in gives no warning, even with an empty proxy. The capture has to
    // exist before the settings are built, or it would miss one.
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 0u);

    VellacorClientSettings noAssets(std::nullopt);
    EXPECT_EQ(noAssets.BaseRequestUrlFormat(), "https://api.vellacor.dev/api/v1/{0}");
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "This can be speed up by directly passing a VellacorConfiguration to the "
                             "VellacorClientSettings.ctr"));

    // Until now there was no asset to find. Port 7001 appears nowhere else in this test, so the
    // address below can only come from this file, and the earlier miss isn't remembered.
    engine::fs::WriteAllText(temp.Path() / "no-assets" / "app.vellacor-config.json",
                             R"({"apiKey": "k", "proxyDomainUrl": "http://127.0.0.1:7001"})");
    VellacorClientSettings packaged(std::nullopt);
    EXPECT_EQ(packaged.BaseRequestUrlFormat(), "http://127.0.0.1:7001/api/v1/{0}");

    EXPECT_THROW(VellacorClientSettings(VellacorConfiguration("k", "nodots")), ArgumentException);
}

TEST_F(SettingsTest, AConfigurationAssetMaySetTheReplyCap) {
    struct Case {
        const char* name;
        const char* text;
        std::optional<std::uint64_t> cap;  // nullopt: the asset is refused
    };
    const Case cases[] = {
        {"named", R"({"apiKey": "k", "maxReplyBytes": 1048576})", 1u << 20},
        {"absent keeps the default", R"({"apiKey": "k"})", RestLimits{}.maxReplyBytes},
        {"null keeps the default", R"({"apiKey": "k", "maxReplyBytes": null})", RestLimits{}.maxReplyBytes},
        {"zero", R"({"apiKey": "k", "maxReplyBytes": 0})", std::nullopt},
        {"negative", R"({"apiKey": "k", "maxReplyBytes": -5})", std::nullopt},
        {"a text", R"({"apiKey": "k", "maxReplyBytes": "16 MiB"})", std::nullopt},
    };
    for (const auto& c : cases) {
        // The cap outlives the settings that set it: without this reset, the 1048576 of the first
        // case would still stand when "absent" expects the default.
        RestLimits::Set({});
        const auto file = temp.Path() / "no-assets" / "app.vellacor-config.json";
        engine::fs::WriteAllText(file, c.text);
        if (!c.cap) {
            EXPECT_THROW(VellacorClientSettings(std::nullopt), ArgumentException) << c.name;
            continue;
        }
        VellacorClientSettings settings(VellacorConfiguration::FromFile(file));
        EXPECT_EQ(RestLimits::Current().maxReplyBytes, *c.cap) << c.name;
    }
    RestLimits::Set({});
}

TEST_F(SettingsTest, TheLastSettingsBuiltAreTheDefault) {
    VellacorClientSettings first(VellacorConfiguration("k", "one.vellacor.test"));
    EXPECT_EQ(VellacorClientSettings::Default().Info().Domain(), "https://one.vellacor.test");
    VellacorClientSettings second;
    EXPECT_EQ(VellacorClientSettings::Default().Info().Domain(), "api.vellacor.dev");

    // With the cache empty, Default() has to build settings itself and store them, which the last
    // check confirms.
    VellacorClientSettings::cachedDefault.reset();
    const auto made = VellacorClientSettings::Default();
    EXPECT_EQ(made.BaseRequestUrlFormat(), "https://api.vellacor.dev/api/v1/{0}");
    EXPECT_TRUE(VellacorClientSettings::cachedDefault.has_value());
}

}  // namespace
}  // namespace vellacor
