/*
 * Checks how the application finds its folders, loads resources by name and hands addresses to an
 * opener. Much of the state is static or lives in the process environment, so the fixture clears
 * the overrides after each test and ScopedEnv objects limit variables to a block. Path tests add
 * one setting after another to show which wins. Resource tests go from a name to a registered
 * factory or to a file under the assets path. Address tests use a recording lambda first and then
 * a real script.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "engine/core/application.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/resources.hpp"
#include "tests/support/scoped_environment.hpp"
#include "tests/support/temp_folder.hpp"

namespace fs = std::filesystem;
using engine::Application;

namespace {

using ScopedEnv = support::ScopedEnvironment;

// Gives each test its own temporary folder. The optional lets the folder be made in SetUp and
// deleted at the end of TearDown, once the static settings that may point into it are cleared.
class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        temp.emplace("application-test");
        dir = temp->Path();
    }
    void TearDown() override {
        Application::SetTemporaryCachePath({});
        Application::SetAssetsPath({});
        Application::SetUrlOpener(nullptr);
        engine::Resources::Reset();
        temp.reset();
    }
    std::optional<support::TempFolder> temp;
    fs::path dir;
};

TEST_F(ApplicationTest, FactsOfThisBuild) {
    EXPECT_FALSE(Application::IsEditor());
    EXPECT_FALSE(Application::IsPlaying());
    EXPECT_EQ(Application::WorkingDirectory(), fs::current_path());
    ScopedEnv home("HOME", dir.string());
    EXPECT_EQ(Application::HomeDirectory(), dir);
    ScopedEnv probe("VELLACOR_TEST_PROBE", "a=b c");
    EXPECT_EQ(Application::GetEnvironmentVariable("VELLACOR_TEST_PROBE"), "a=b c");
    // An unset variable gives no value at all, which callers can tell from one set to an empty
    // string.
    EXPECT_EQ(Application::GetEnvironmentVariable("VELLACOR_TEST_UNSET_NAME"), std::nullopt);
}

TEST_F(ApplicationTest, TemporaryCachePathOrder) {
    ScopedEnv home("HOME", (dir / "home").string());
    // Removes the variables for the length of the test; values from the machine running it would
    // otherwise win over HOME.
    ScopedEnv xdg("XDG_CACHE_HOME", std::nullopt);
    ScopedEnv cache("VELLACOR_CACHE_DIR", std::nullopt);
    EXPECT_EQ(Application::TemporaryCachePath(), dir / "home" / ".cache" / "vellacor");
    {
        ScopedEnv relative("XDG_CACHE_HOME", "relative/cache");  // not absolute: ignored
        EXPECT_EQ(Application::TemporaryCachePath(), dir / "home" / ".cache" / "vellacor");
    }
    // The inner scope has ended, so the relative value is gone. From here each new setting
    // outranks those before it, which stay in force: HOME, then XDG_CACHE_HOME, then
    // VELLACOR_CACHE_DIR, then the path set in code.
    ScopedEnv absolute("XDG_CACHE_HOME", (dir / "xdg").string());
    EXPECT_EQ(Application::TemporaryCachePath(), dir / "xdg" / "vellacor");
    ScopedEnv env("VELLACOR_CACHE_DIR", (dir / "env").string());
    // This folder is used as given, whereas the XDG one gets a "vellacor" subfolder.
    EXPECT_EQ(Application::TemporaryCachePath(), dir / "env");
    Application::SetTemporaryCachePath(dir / "set");
    EXPECT_EQ(Application::TemporaryCachePath(), dir / "set");
    // Nothing in the test made this folder, so it was created along the way.
    EXPECT_TRUE(fs::is_directory(dir / "set"));
}

TEST_F(ApplicationTest, AssetsPathAndResourcesByName) {
    ScopedEnv env("VELLACOR_ASSETS_DIR", (dir / "env-assets").string());
    EXPECT_EQ(Application::AssetsPath(), dir / "env-assets");
    Application::SetAssetsPath(dir);
    EXPECT_EQ(Application::AssetsPath(), dir);

    // Remembers where it came from, which lets the test tell a registered factory from a file.
    class Sprite : public engine::Object {
    public:
        explicit Sprite(fs::path from) : file(std::move(from)) {}
        fs::path file;
    };
    fs::create_directories(dir / "resources");
    std::ofstream(dir / "resources" / "unmute.png") << "png";
    // File loaders are chosen by extension, factories by resource name. "unmute" has a file and no
    // factory, "mute" the reverse, so each load below can succeed in one way only.
    engine::Resources::RegisterFileLoader(".png", [](const fs::path& file) {
        return engine::Ref<engine::Object>(engine::MakeObject<Sprite>(file));
    });
    engine::Resources::Register("mute", [] {
        return engine::Ref<engine::Object>(engine::MakeObject<Sprite>("built-in"));
    });

    auto mute = engine::Resources::Load<Sprite>("mute");
    ASSERT_TRUE(mute);
    EXPECT_EQ(mute->file, "built-in");
    EXPECT_EQ(engine::Resources::Load<Sprite>("mute"), mute);  // kept while it lives
    auto unmute = engine::Resources::Load<Sprite>("unmute");
    ASSERT_TRUE(unmute);
    EXPECT_EQ(unmute->file, dir / "resources" / "unmute.png");
    // The test still holds its handle here, so a kept entry must be judged by whether the object
    // is destroyed, not by whether its memory is still there.
    engine::Object::Destroy(unmute);
    EXPECT_TRUE(engine::Resources::Load<Sprite>("unmute"));  // loaded again once destroyed

    // Has to exist before the loads whose messages it collects.
    engine::LogCapture log;
    EXPECT_FALSE(engine::Resources::Load<Sprite>("missing"));
    EXPECT_FALSE(engine::Resources::Load<Sprite>("../outside"));
    EXPECT_FALSE(engine::Resources::FindFile("/etc/passwd"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Resource \"missing\" was not found"));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "\"../outside\" is not a relative name"));
}

TEST_F(ApplicationTest, OpenUrlHandsOnlyWebAddressesToTheOpener) {
    std::vector<std::string> opened;
    Application::SetUrlOpener([&](const std::string& url) { opened.push_back(url); });
    engine::LogCapture log;
    EXPECT_TRUE(Application::OpenURL("https://example.org/docs?a=1&b=2"));
    EXPECT_TRUE(Application::OpenURL("mailto:someone@example.org"));
    // Refused for different reasons: empty, a scheme other than web or mail, text that looks like
    // a command option, a space, a line break, and a scheme with no host.
    for (const char* bad : {"", "file:///etc/passwd", "javascript:alert(1)", "--help",
                            "https://example.org/a b", "https://example.org/\n", "https://"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(Application::OpenURL(bad));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/docs?a=1&b=2",
                                                "mailto:someone@example.org"}));
    // One warning for each of the seven refused addresses and none for the two accepted.
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 7u);
}

TEST_F(ApplicationTest, DefaultOpenerPassesTheAddressAsOneArgumentWithoutAShell) {
    auto script = dir / "opener.sh";
    auto out = dir / "opened.txt";
    // Records the argument count and the first argument. The record is written under another name
    // and then moved into place, so the polling test does not read half of it.
    std::ofstream(script) << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > \"$OPENER_OUT.tmp\" && "
                             "mv \"$OPENER_OUT.tmp\" \"$OPENER_OUT\"\n";
    fs::permissions(script, fs::perms::owner_all);
    ScopedEnv opener("VELLACOR_URL_OPENER", script.string());
    ScopedEnv target("OPENER_OUT", out.string());

    // Full of characters a shell acts on: the semicolon and ampersand would split the address and
    // the substitutions would be run. Arriving whole as one argument shows that none of this
    // happened.
    const std::string url = "https://example.org/?q=$(touch%20pwned);rm&x=`id`";
    ASSERT_TRUE(Application::OpenURL(url));
    // The opener runs on its own: read its record until it is whole (or time runs out).
    auto read = [&] {
        // While the file does not exist the stream fails to open and the result is an empty
        // string, so the loop below just tries again.
        std::ifstream in(out);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string seen = read();
    while (seen != "1|" + url && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        seen = read();
    }
    EXPECT_EQ(seen, "1|" + url);
    EXPECT_FALSE(fs::exists(fs::current_path() / "pwned"));
}

}  // namespace
