// What the app remembers between runs: where it is kept, what comes back, and a broken file.

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>

#include "apps/vellacor-app/app_settings.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/io/file_system.hpp"
#include "tests/support/folder_snapshot.hpp"
#include "tests/support/limited_folder.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using vellacor::app::AppSettings;

// Exercises AppSettings against a configuration folder of the test's own. SetUp points HOME and
// XDG_CONFIG_HOME into a temporary folder, from which AppSettings works out where its file is, and
// TearDown puts the process's own values back. The tests either save and load again, or write the
// file by hand and look at the loaded values, the log and the files left behind.
class AppSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into strings at once, because the setenv calls below may invalidate the pointers
        // getenv returned.
        if (const char* home = std::getenv("HOME")) savedHome_ = home;
        if (const char* xdg = std::getenv("XDG_CONFIG_HOME")) savedXdg_ = xdg;
        setenv("HOME", (folder / "home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
    }
    void TearDown() override {
        Restore("HOME", savedHome_);
        Restore("XDG_CONFIG_HOME", savedXdg_);
    }
    // An empty optional means the variable was not set, which differs from set but empty, so it is
    // removed again instead of being set to "".
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            setenv(name, value->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }
    support::TempFolder folder{"app-settings"};
    std::optional<std::string> savedHome_, savedXdg_;
};

TEST_F(AppSettingsTest, TheFolderIsXdgConfigHomeWhenAbsoluteOtherwiseDotConfigInHome) {
    EXPECT_EQ(AppSettings::File(), folder / "config" / "vellacor" / "settings.json");
    // Both a relative path and an empty value must fall back to .config in HOME.
    for (const char* value : {"relative/config", ""}) {
        SCOPED_TRACE(value);
        setenv("XDG_CONFIG_HOME", value, 1);
        EXPECT_EQ(AppSettings::ConfigFolder(), folder / "home" / ".config" / "vellacor");
    }
}

TEST_F(AppSettingsTest, WhatIsSavedComesBackAndNothingSavedGivesTheDefaults) {
    // The temporary folder is new for each test, so there is no file yet and Load has only its
    // defaults to give.
    const AppSettings defaults = AppSettings::Load();
    EXPECT_FALSE(defaults.window.x);
    EXPECT_EQ(defaults.window.width, 1280);
    EXPECT_FALSE(defaults.muted);
    EXPECT_EQ(defaults.maxFps, 0);  // the display's rate

    AppSettings settings;
    settings.window = {-40, 30, 1000, 600, true};  // a place left of the main display is a place
    settings.muted = true;
    settings.car = 2;
    settings.maxFps = 48;
    // An assertion, since without a saved file the checks below would only be looking at defaults.
    ASSERT_TRUE(settings.Save());
    const AppSettings back = AppSettings::Load();
    EXPECT_EQ(back.window.x, -40);
    EXPECT_EQ(back.window.y, 30);
    EXPECT_EQ(back.window.width, 1000);
    EXPECT_EQ(back.window.height, 600);
    EXPECT_TRUE(back.window.maximized);
    EXPECT_TRUE(back.muted);
    EXPECT_EQ(back.car, 2);
    EXPECT_EQ(back.maxFps, 48);
}

TEST_F(AppSettingsTest, ABrokenFileIsKeptAsideWithAWarningAndOddValuesAreBounded) {
    std::filesystem::create_directories(AppSettings::ConfigFolder());
    struct Case {
        const char* name;
        std::string text;
        bool broken;
    };
    // In the last row, keeping only the low 32 bits would turn the width into 1000, the height
    // into 0 and the car into 1. A width of 1000 would then pass as a sensible size, while
    // bounding the value as written gives 320.
    for (const auto& c : {Case{"not JSON", "{\"muted\": tru", true}, Case{"not an object", "[1, 2]", true},
                          Case{"a word for a size", R"({"window": {"width": "wide"}})", true},
                          Case{"sizes out of bounds", R"({"window": {"width": 5, "height": 99999}, "car": -3})", false},
                          // Past int's range: bounded as they are, not wrapped into range first.
                          Case{"sizes past any int", R"({"window": {"width": -1e300, "height": 18446744073709551615},
                                                         "car": -9223372036854775808})", false},
                          Case{"sizes past int by a wrap", R"({"window": {"width": -4294966296, "height": 4294967296},
                                                              "car": -4294967295})", false}}) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so a file set aside by an earlier case would make the check
        // for a later, readable one fail.
        std::filesystem::remove(AppSettings::File().string() + ".broken");
        engine::fs::WriteAllTextAtomic(AppSettings::File(), c.text);
        // Must exist before Load runs, to catch its warning.
        engine::LogCapture log;
        const AppSettings settings = AppSettings::Load();
        EXPECT_EQ(log.Contains(engine::LogLevel::Warning, "could not be read"), c.broken);
        EXPECT_EQ(std::filesystem::exists(AppSettings::File().string() + ".broken"), c.broken);
        if (c.broken) {
            // The text set aside is what the user had, unchanged. One wrong field is enough to
            // give up the whole file, and the width is then the default.
            EXPECT_EQ(engine::fs::ReadAllText(AppSettings::File().string() + ".broken"), c.text);
            EXPECT_EQ(settings.window.width, 1280);
        } else {
            // Values out of bounds move to the nearest limit without a warning: a width of 5
            // becomes 320, a height of 99999 becomes 16384 and a car of -3 becomes 0.
            EXPECT_EQ(settings.window.width, 320);
            EXPECT_EQ(settings.window.height, 16384);
            EXPECT_EQ(settings.car, 0);
        }
    }
}

TEST_F(AppSettingsTest, AFarPlaceIsBoundedAndAHugeCarIsNoCarOfOurs) {
    std::filesystem::create_directories(AppSettings::ConfigFolder());
    engine::fs::WriteAllTextAtomic(AppSettings::File(),
                                   R"({"window": {"x": 99999999999, "y": -99999999999}, "car": 1e30})");
    const AppSettings settings = AppSettings::Load();
    // Places are held within 1048576 either way, so a negative one stays negative.
    EXPECT_EQ(settings.window.x, 1 << 20);
    EXPECT_EQ(settings.window.y, -(1 << 20));
    // Load bounds a large car only by what an int can hold; it does not compare it with the number
    // of cars there are.
    EXPECT_EQ(settings.car, std::numeric_limits<int>::max());
}

TEST_F(AppSettingsTest, AFolderThatTakesNoFilesIsAWarningAndChangesNothing) {
    using support::LimitedFolder;
    for (auto kind : {LimitedFolder::Kind::ReadOnly, LimitedFolder::Kind::Small}) {
        SCOPED_TRACE(kind == LimitedFolder::Kind::ReadOnly ? "read-only" : "full");
        LimitedFolder config(folder / "config", kind, 4096);
        if (!config.Usable()) GTEST_SKIP() << "no limited folder on this machine: " << config.Why();
        if (kind == LimitedFolder::Kind::Small) {
            // The folder is made while there is still room, so that in the full case it is the
            // file itself that cannot be written.
            std::filesystem::create_directories(AppSettings::ConfigFolder());
            std::ofstream filler(folder / "config" / "filler", std::ios::binary);
            // Small blocks, each flushed, fill the space until a write fails, leaving too little
            // for the settings.
            const std::string block(512, 'f');
            while (filler.write(block.data(), block.size())) filler.flush();
        }
        // Taken once the filler is closed, so its final size is part of the expected state.
        const auto before = support::FolderSnapshot(folder.Path());
        engine::LogCapture log;
        AppSettings settings;
        settings.window.x = 123456789;  // a long file: it cannot fit in what is left
        settings.window.y = 987654321;
        EXPECT_FALSE(settings.Save());
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "The settings could not be saved"));
        // A failed save must not leave a partly written file behind either.
        EXPECT_EQ(support::FolderSnapshot(folder.Path()), before);
    }
}

}  // namespace
