/*
 * Checks where an API key is found and which source wins: packaged configuration assets, key files
 * in the working folder and its parents, the home folder, and environment variables. The shared
 * fixture builds an isolated folder tree with the sources switched off, and a test adds just the
 * ones it needs. Tables of cases cover the source order, the environment variables and the key
 * file forms. The tests also follow the static cachedDefault, which is filled when an
 * authentication is built from a key, so a test that wants a fresh search has to reset it first.
 */
#include "sdk/client/vellacor_authentication.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "engine/core/application.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/io/file_system.hpp"
#include "sdk/client/vellacor_exception.hpp"
#include "tests/sdk/client/client_fixture.hpp"

namespace vellacor {
namespace {

using testing::ScopedEnvironment;
using testing::ScopedWorkingDirectory;

// Gives nullopt both for no authentication and for one without info, so a single comparison covers
// a found key and a failed search.
std::optional<std::string> KeyOf(const std::optional<VellacorAuthentication>& auth) {
    if (!auth || !auth->Info()) return std::nullopt;
    return auth->Info()->ApiKey();
}

// A working folder two levels below a fake root, a home folder beside it, an assets folder, and
// both key variables cleared; each source is switched on by the test.
class KeyLookupTest : public testing::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The assets folder lies beside this root, so a walk up from the working folder does not
        // pass through it.
        root = temp.Path() / "root";
        work = root / "work" / "a" / "b";
        home = root / "home" / "user";
        assets = temp.Path() / "assets";
        engine::fs::CreateDirectories(work);
        engine::fs::CreateDirectories(home);
        engine::fs::CreateDirectories(assets);
        engine::Application::SetAssetsPath(assets);
        // Entered last, because the folder has to exist first.
        cwd.emplace(work);
    }
    void TearDown() override {
        // The working folder is left before the base class tears down, so that teardown does not
        // run from inside the temporary tree.
        cwd.reset();
        ClientTest::TearDown();
    }

    void WriteAsset(const std::string& name, const std::string& json) {
        engine::fs::WriteAllText(assets / name, json);
    }

    std::filesystem::path root, work, home, assets;
    // Spells out the path again instead of using home: member initializers run when the fixture is
    // constructed, while home is filled later, in SetUp. The base class member temp already exists
    // at this point.
    ScopedEnvironment homeVariable{"HOME", (temp.Path() / "root" / "home" / "user").string()};
    ScopedEnvironment first{"VELLACOR_API_KEY", std::nullopt};
    ScopedEnvironment second{"VELLA_COR_API_KEY", std::nullopt};
    std::optional<ScopedWorkingDirectory> cwd;
};

// The flags say which sources exist. The two optional keys are the results expected from
// LoadDefault and LoadDefaultsReversed, with nullopt for no key found.
struct OrderCase {
    const char* name;
    bool asset, workFile, homeFile, environment;
    std::optional<std::string> byDefault;
    std::optional<std::string> reversed;
};

class KeyLookupOrderTest : public KeyLookupTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(KeyLookupOrderTest, EachOrderTakesTheFirstSourceThatHasAKey) {
    const OrderCase& c = GetParam();
    // Each source gets a different key, so the key that comes back names the source that won. The
    // work file uses the line form and the home file the JSON form, so both forms pass through the
    // full lookup.
    if (c.asset) WriteAsset("app.vellacor-config.json", R"({"apiKey": "asset-key"})");
    if (c.workFile) engine::fs::WriteAllText(work / ".vellacor", "VELLACOR_API_KEY=work-key\n");
    if (c.homeFile) engine::fs::WriteAllText(home / ".vellacor", R"({"apiKey": "home-key"})");
    // Optional, so the variable is set only in cases that ask for it and stays set until the test
    // ends.
    std::optional<ScopedEnvironment> environment;
    if (c.environment) environment.emplace("VELLACOR_API_KEY", "env-key");

    EXPECT_EQ(KeyOf(VellacorAuthentication::LoadDefault()), c.byDefault);
    EXPECT_EQ(KeyOf(VellacorAuthentication::LoadDefaultsReversed()), c.reversed);

    // The loads above build authentications, which can fill the cache. Without this reset, Default
    // could return a cached result and its own search would go untested.
    VellacorAuthentication::cachedDefault.reset();
    EXPECT_EQ(KeyOf(VellacorAuthentication::Default()), c.byDefault);
    EXPECT_EQ(KeyOf(VellacorAuthentication::cachedDefault), c.byDefault);
}

// The default order is asset, working folder, home, environment. The reversed order puts the
// environment first but is not a plain mirror: "files_only" gives "work-key" both ways, so the
// working folder still comes before home. A new source needs cases that pair it with its
// neighbours, since a case with one source alone shows nothing about order.
INSTANTIATE_TEST_SUITE_P(
    Sources, KeyLookupOrderTest,
    ::testing::Values(OrderCase{"all", true, true, true, true, "asset-key", "env-key"},
                      OrderCase{"no_asset", false, true, true, true, "work-key", "env-key"},
                      OrderCase{"files_only", false, true, true, false, "work-key", "work-key"},
                      OrderCase{"home_and_environment", false, false, true, true, "home-key", "env-key"},
                      OrderCase{"home_only", false, false, true, false, "home-key", "home-key"},
                      OrderCase{"asset_only", true, false, false, false, "asset-key", "asset-key"},
                      OrderCase{"asset_and_environment", true, false, false, true, "asset-key", "env-key"},
                      OrderCase{"environment_only", false, false, false, true, "env-key", "env-key"},
                      OrderCase{"none", false, false, false, false, std::nullopt, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyLookupTest, DefaultSearchesAgainAfterFindingNothing) {
    EXPECT_FALSE(VellacorAuthentication::Default().has_value());
    // An empty result is not cached; otherwise the key file written next would go unnoticed.
    EXPECT_FALSE(VellacorAuthentication::cachedDefault.has_value());
    // Also covers the second variable name inside a home key file.
    engine::fs::WriteAllText(home / ".vellacor", "VELLA_COR_API_KEY=late-key");
    EXPECT_EQ(KeyOf(VellacorAuthentication::Default()), "late-key");
    // Once found, the default stays cached even when the file goes away.
    engine::fs::Delete(home / ".vellacor");
    EXPECT_EQ(KeyOf(VellacorAuthentication::Default()), "late-key");
}

// When throws is true, key is not looked at; when it is false, a key of nullopt means that nothing
// was found and nothing was raised.
struct EnvironmentCase {
    const char* name;
    std::optional<std::string> first, second;
    std::optional<std::string> key;
    bool throws;
};

class EnvironmentTest : public KeyLookupTest, public ::testing::WithParamInterface<EnvironmentCase> {};

TEST_P(EnvironmentTest, SecondVariableStandsInForABlankFirst) {
    const EnvironmentCase& c = GetParam();
    // These sit on top of the fixture's own settings for the same variables. As locals they are
    // destroyed before the fixture's members, so the values are put back in the right order.
    ScopedEnvironment a("VELLACOR_API_KEY", c.first);
    ScopedEnvironment b("VELLA_COR_API_KEY", c.second);
    if (c.throws) {
        try {
            (void)VellacorAuthentication::LoadFromEnvironment();
            FAIL() << "expected InvalidCredentialException";
        } catch (const InvalidCredentialException& error) {
            // The message must be exactly the parameter name, which EXPECT_THROW alone could not
            // check.
            EXPECT_STREQ(error.what(), "apiKey");
        }
    } else {
        EXPECT_EQ(KeyOf(VellacorAuthentication::LoadFromEnvironment()), c.key);
    }
}

// A first variable that is blank counts as not given, and the second then decides. If the second
// is unset or empty, nothing is found and nothing is raised: "   " with "" gives nullopt. If it
// holds only blanks, the lookup raises: "   " with "  " throws. Blanks include the ideographic
// space U+3000 and the no-break space U+00A0, not just ASCII ones.
INSTANTIATE_TEST_SUITE_P(
    Variables, EnvironmentTest,
    ::testing::Values(EnvironmentCase{"first", "k1", std::nullopt, "k1", false},
                      EnvironmentCase{"first_wins", "k1", "k2", "k1", false},
                      EnvironmentCase{"second", std::nullopt, "k2", "k2", false},
                      EnvironmentCase{"empty_first_then_second", "", "k2", "k2", false},
                      EnvironmentCase{"blank_first_then_second", " \t", "k2", "k2", false},
                      EnvironmentCase{"unicode_blank_first_then_second", "\u3000\u00A0", "k2", "k2", false},
                      EnvironmentCase{"unicode_blanks_both", "\u3000", "\u00A0", std::nullopt, true},
                      EnvironmentCase{"blank_first_alone", "   ", std::nullopt, std::nullopt, false},
                      EnvironmentCase{"blank_first_empty_second", "   ", "", std::nullopt, false},
                      EnvironmentCase{"both_blank", "   ", "  ", std::nullopt, true},
                      EnvironmentCase{"neither", std::nullopt, std::nullopt, std::nullopt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// The text is the whole content of the key file. As in the environment cases, key matters only
// when throws is false.
struct KeyFileCase {
    const char* name;
    const char* text;
    std::optional<std::string> key;
    bool throws;
};

class KeyFileTest : public KeyLookupTest, public ::testing::WithParamInterface<KeyFileCase> {};

// The parent folder always holds a good key: a case that yields nothing shows the walk stopped.
TEST_P(KeyFileTest, ReadsTheJsonAndLineForms) {
    const KeyFileCase& c = GetParam();
    engine::fs::WriteAllText(work.parent_path() / ".vellacor", "VELLACOR_API_KEY=parent-key");
    engine::fs::WriteAllText(work / ".vellacor", c.text);
    if (c.throws) {
        try {
            (void)VellacorAuthentication::LoadFromDirectory(work.string(), ".vellacor", true);
            FAIL() << "expected InvalidCredentialException";
        } catch (const InvalidCredentialException& error) {
            EXPECT_STREQ(error.what(), "apiKey");
        }
    } else {
        // The last argument allows the search to go on to parent folders. It is true here so that
        // the good key in the parent would show up if the walk went on.
        EXPECT_EQ(KeyOf(VellacorAuthentication::LoadFromDirectory(work.string(), ".vellacor", true)), c.key);
    }
}

// The two forms fail differently. A JSON object with a missing or empty key gives nothing, while a
// line-form file without a usable key raises, even when the file is empty. A blank JSON key raises
// too. In the line form both "=" and ":" separate, so "abc:def" is cut to "abc", and in
// "export:VELLACOR_API_KEY=late" the name is still found after the first separator. Names are
// case-sensitive and must touch the separator. Values are trimmed, and the last matching line
// wins.
INSTANTIATE_TEST_SUITE_P(
    Forms, KeyFileTest,
    ::testing::Values(
        KeyFileCase{"json", R"({"apiKey": "json-key"})", "json-key", false},
        KeyFileCase{"json_without_key_ends_the_walk", R"({"other": 1})", std::nullopt, false},
        KeyFileCase{"json_with_empty_key_ends_the_walk", R"({"apiKey": ""})", std::nullopt, false},
        KeyFileCase{"json_with_blank_key", R"({"apiKey": "  "})", std::nullopt, true},
        KeyFileCase{"equals", "VELLACOR_API_KEY=eq-key", "eq-key", false},
        KeyFileCase{"colon_with_blanks", "VELLACOR_API_KEY:  colon-key \n", "colon-key", false},
        KeyFileCase{"second_name", "VELLA_COR_API_KEY=second-name", "second-name", false},
        KeyFileCase{"last_match_wins", "VELLA_COR_API_KEY:first-key\nVELLACOR_API_KEY=second-key\n", "second-key",
                    false},
        KeyFileCase{"windows_line_ends", "# keys\r\nVELLACOR_API_KEY=crlf-key\r\n", "crlf-key", false},
        KeyFileCase{"old_mac_line_ends", "# keys\rVELLACOR_API_KEY=cr-key\rOTHER=x", "cr-key", false},
        KeyFileCase{"unicode_blanks_trimmed", "VELLACOR_API_KEY=\u3000wide-key\u00A0\n", "wide-key", false},
        KeyFileCase{"unicode_blank_key", "VELLACOR_API_KEY=\u3000\u2003\n", std::nullopt, true},
        // Editors on Windows put a byte-order mark in front of UTF-8 text; it is not part of the text.
        KeyFileCase{"byte_order_mark", "\xEF\xBB\xBFVELLACOR_API_KEY=bom-key\r\n", "bom-key", false},
        KeyFileCase{"json_after_byte_order_mark", "\xEF\xBB\xBF{\"apiKey\": \"bom-json\"}", "bom-json", false},
        KeyFileCase{"value_cut_at_separator", "VELLACOR_API_KEY=abc:def", "abc", false},
        KeyFileCase{"name_later_in_line", "export:VELLACOR_API_KEY=late", "late", false},
        KeyFileCase{"blank_before_sign_matches_nothing", "VELLACOR_API_KEY =spaced", std::nullopt, true},
        KeyFileCase{"lower_case_name_matches_nothing", "vellacor_api_key=lower", std::nullopt, true},
        KeyFileCase{"no_matching_line", "just some text\n", std::nullopt, true},
        KeyFileCase{"empty_file", "", std::nullopt, true},
        KeyFileCase{"name_without_value", "VELLACOR_API_KEY=", std::nullopt, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyLookupTest, WalksUpFromTheWorkingFolder) {
    // Two levels above the working folder: the walk goes from b to a to work.
    engine::fs::WriteAllText(root / "work" / ".vellacor", "VELLACOR_API_KEY=grandparent-key");
    EXPECT_EQ(KeyOf(VellacorAuthentication::LoadFromDirectory()), "grandparent-key");
    // An empty folder and an empty file name stand for the working folder and the default name, so
    // this must match the call without arguments.
    EXPECT_EQ(KeyOf(VellacorAuthentication::LoadFromDirectory("", "", true)), "grandparent-key");
    // A trailing slash must not change the result.
    EXPECT_EQ(KeyOf(VellacorAuthentication::LoadFromDirectory((work.string() + "/"), ".vellacor", true)),
              "grandparent-key");
    // With the last argument false only the given folder is searched, so the file two levels up is
    // not found. The next check names its folder directly and finds it.
    EXPECT_FALSE(VellacorAuthentication::LoadFromDirectory(work.string(), ".vellacor", false).has_value());
    EXPECT_EQ(KeyOf(VellacorAuthentication::LoadFromDirectory((root / "work").string(), ".vellacor", false)),
              "grandparent-key");
}

TEST_F(KeyLookupTest, TheNearestKeyFileWins) {
    engine::fs::WriteAllText(root / ".vellacor", "VELLACOR_API_KEY=far");
    // The walk from b reaches this folder before root, so "near" must win although both files are
    // valid.
    engine::fs::WriteAllText(work.parent_path() / ".vellacor", "VELLACOR_API_KEY=near");
    EXPECT_EQ(KeyOf(VellacorAuthentication::LoadFromDirectory()), "near");
}

TEST_F(KeyLookupTest, OtherFileNamesAndFoldersNamedLikeTheFile) {
    engine::fs::CreateDirectories(work / ".vellacor");  // a folder, not a key file
    engine::fs::WriteAllText(work.parent_path() / "keys.txt", "VELLACOR_API_KEY=named");
    // The folder called ".vellacor" must neither be read nor raise an error, and "keys.txt" does
    // not count while the default name is searched for.
    EXPECT_FALSE(VellacorAuthentication::LoadFromDirectory().has_value());
    EXPECT_EQ(KeyOf(VellacorAuthentication::LoadFromDirectory("", "keys.txt", true)), "named");
}

// A regular file directly in "/" that would raise the "apiKey" error if it were ever read as a
// key file (not a JSON object, no key line).
std::optional<std::string> RootFileThatWouldThrow() {
    std::error_code error;
    // The error_code overload does not throw when "/" cannot be opened: the loop then has no
    // entries and the function returns nullopt.
    for (const auto& entry : std::filesystem::directory_iterator("/", error)) {
        std::error_code typeError;
        // A failed type query also gives false, so such entries are skipped.
        if (!entry.is_regular_file(typeError)) continue;
        const auto size = entry.file_size(typeError);
        // Keeps to small files, because the content is read here and copied by the test.
        if (typeError || size > 4096) continue;
        try {
            const std::string text = engine::fs::ReadAllText(entry.path());
            // Both key names contain "API_KEY" and a JSON object needs "{". A file with either
            // might yield a key or an empty result instead of raising, and then a read could go
            // unseen.
            if (text.find("API_KEY") != std::string::npos || text.find('{') != std::string::npos) continue;
            return entry.path().filename().string();
        } catch (...) {
            // A file that cannot be read is no use as a probe, so the search moves on to the next
            // entry.
            continue;
        }
    }
    return std::nullopt;
}

TEST_F(KeyLookupTest, TheFileSystemRootIsNeverExamined) {
    const auto name = RootFileThatWouldThrow();
    // The test relies on a file that is already in "/" and does not create one there, so it is
    // skipped where no file fits.
    if (!name) GTEST_SKIP() << "no small regular file in / to stand in for a key file there";
    // Walking up from here reaches "/", which holds a file of that name: it must not be read.
    EXPECT_NO_THROW({ EXPECT_FALSE(VellacorAuthentication::LoadFromDirectory(work.string(), *name, true)); });
    // Starting in "/" itself, without any walk, must not read the file either.
    EXPECT_NO_THROW({ EXPECT_FALSE(VellacorAuthentication::LoadFromDirectory("/", *name, false)); });
    // The same file one level down is read (and raises), which shows the test would see a read.
    engine::fs::WriteAllBytes(work / *name, engine::fs::ReadAllBytes(std::filesystem::path("/") / *name));
    EXPECT_THROW((void)VellacorAuthentication::LoadFromDirectory(work.string(), *name, false),
                 InvalidCredentialException);
}

TEST_F(KeyLookupTest, AssetsAreTakenInFileNameOrder) {
    // Written before "a" on purpose, so that creation order would give the wrong answer.
    WriteAsset("b.vellacor-config.json", R"({"apiKey": "b-key"})");
    WriteAsset("a.vellacor-config.json", R"({"apiKey": "a-key", "proxyDomainUrl": "a.vellacor.test"})");
    // Sorts ahead of the others but lacks the ".vellacor-config.json" ending, so it must be left
    // out.
    WriteAsset("0-notes.json", R"({"apiKey": "not-a-configuration"})");
    // Has to exist before the call whose warning it should catch.
    engine::LogCapture log;
    EXPECT_EQ(KeyOf(VellacorAuthentication::LoadFromAsset()), "a-key");
    // The text is compared literally, so it has to change together with the message in the
    // library.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning,
                             "This can be speed this up by passing a VellacorConfiguration to the "
                             "VellacorAuthentication.ctr"));
    const auto all = VellacorConfiguration::LoadAll();
    // ASSERT rather than EXPECT, because the lines below index into the list.
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].ProxyDomainUrl(), "a.vellacor.test");
    EXPECT_EQ(all[1].ApiKey(), "b-key");
}

TEST_F(KeyLookupTest, AssetLookupResults) {
    EXPECT_FALSE(VellacorAuthentication::LoadFromAsset().has_value());
    // A configuration passed in is used directly; at this point no asset file exists.
    EXPECT_EQ(KeyOf(VellacorAuthentication::LoadFromAsset(VellacorConfiguration("given-key"))), "given-key");
    try {
        (void)VellacorAuthentication::LoadFromAsset(VellacorConfiguration("  "));
        FAIL() << "expected InvalidCredentialException";
    } catch (const InvalidCredentialException& error) {
        EXPECT_STREQ(error.what(), "apiKey");
    }
    WriteAsset("app.vellacor-config.json", R"({"proxyDomainUrl": null})");
    // An asset without a key raises, unlike a JSON key file without one, which just gives nothing.
    EXPECT_THROW((void)VellacorAuthentication::LoadFromAsset(), InvalidCredentialException);
}

TEST_F(KeyLookupTest, MalformedAssetNamesTheFile) {
    // The JSON breaks off after the colon, so parsing fails; the message must name the file, so
    // the user knows which asset to mend.
    WriteAsset("broken.vellacor-config.json", R"({"apiKey": )");
    try {
        (void)VellacorAuthentication::LoadFromAsset();
        FAIL() << "expected ArgumentException";
    } catch (const ArgumentException& error) {
        EXPECT_NE(std::string(error.what()).find("broken.vellacor-config.json"), std::string::npos) << error.what();
    }
    // Valid JSON this time, but with a number as the key: a wrong type gives the same kind of
    // exception as broken syntax, here through LoadAll.
    WriteAsset("broken.vellacor-config.json", R"({"apiKey": 12})");
    EXPECT_THROW((void)VellacorConfiguration::LoadAll(), ArgumentException);
}

TEST_F(KeyLookupTest, AuthenticationsBuiltFromAKeyBecomeTheDefault) {
    VellacorAuthentication empty;
    // An authentication built without a key has no info and leaves the cached default alone.
    EXPECT_FALSE(empty.Info().has_value());
    EXPECT_FALSE(VellacorAuthentication::cachedDefault.has_value());

    // Each constructor that takes a key, whether as text, as info or in a configuration, replaces
    // the cached default, so the latest one wins.
    VellacorAuthentication fromKey("key-1");
    EXPECT_EQ(KeyOf(VellacorAuthentication::cachedDefault), "key-1");
    VellacorAuthentication fromInfo(VellacorAuthInfo("key-2"));
    EXPECT_EQ(KeyOf(VellacorAuthentication::cachedDefault), "key-2");
    VellacorAuthentication fromConfiguration(VellacorConfiguration("key-3", "proxy.vellacor.test"));
    EXPECT_EQ(KeyOf(VellacorAuthentication::Default()), "key-3");

    // Blank keys, and keys holding a control character: such a key could never go out as the
    // "x-api-key" header, and the transport's error about that header would print the key.
    for (const char* blank : {"", " ", "\t\r\n", "key\nsecret", "key-4\r", "a\x01""b", "a\x7f"}) {
        // The literal "a\x01""b" in the list is split because a hex escape takes in all the hex
        // digits that follow: "\x01b" would be the single character 0x1B.
        try {
            // The braces matter: with parentheses this line would declare a function with a
            // parameter named blank, and nothing would be constructed.
            VellacorAuthentication bad{std::string(blank)};
            FAIL() << "expected InvalidCredentialException";
        } catch (const InvalidCredentialException& error) {
            EXPECT_STREQ(error.what(), "apiKey");
        }
    }
    // A refused key must not touch the cache, so the last good one is still there.
    EXPECT_EQ(KeyOf(VellacorAuthentication::cachedDefault), "key-3");
}

}  // namespace
}  // namespace vellacor
