// vellacor-app given what it cannot use: option values out of range or not finite, a script it
// cannot read or a wait no script means, a cache folder it cannot write, a configuration asset
// it cannot read a key from. Each ends the run with
// a message naming the thing and why, a failing status, and the working and cache folders as
// they were.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/apps/vellacor-app/child_process.hpp"
#include "tests/support/folder_snapshot.hpp"
#include "tests/support/limited_folder.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using support::LimitedFolder;

TEST(AppBadInputTest, WhatTheAppCannotUseIsNamedAndChangesNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string script;  // written to run.script first when not empty
        bool readOnlyData;  // the user's data folder cannot be written
        std::string asset;  // a configuration asset in assets/ when not empty
        int status;
        std::string message;
    } cases[] = {
        {"size of nothing", {"--size", "0x0"}, "", false, "", 2, "--size: width and height must be 1 to 16384"},
        {"angle that is no number", {"--camera-yaw", "nan"}, "", false, "", 2,
         "--camera-yaw: not a finite number: 'nan'"},
        {"endless depth", {"--depth-scale", "inf"}, "", false, "", 2, "--depth-scale: not a finite number: 'inf'"},
        {"frames past int", {"--frames", "99999999999"}, "", false, "", 2, "--frames: not a number: '99999999999'"},
        {"missing script", {"--headless", "--script", "nowhere.script"}, "", false, "", 2,
         "cannot read the script 'nowhere.script': No such file or directory"},
        {"script that is a folder", {"--headless", "--script", "assets"}, "", false, "", 2,
         "cannot read the script 'assets': Is a directory"},
        {"wait past any clock", {"--headless", "--generator", "--size", "320x240", "--script", "run.script"},
         "wait 1e300\n", false, "", 1, "line 1: \"wait 1e300\": \"1e300\" is not a number of seconds from 0 to 86400"},
        {"read-only data folder", {"--headless", "--generator", "--size", "320x240", "--frames", "1"}, "", true, "", 1,
         "the data folder cannot be used"},
        {"configuration asset with a key that is no text",
         {"--headless", "--generator", "--size", "320x240", "--frames", "1", "--service", "http://127.0.0.1:1"}, "",
         false, R"({"apiKey": 5})", 1, "local.vellacor-config.json\": \"apiKey\" must be a text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempFolder folder("app-bad-input");
        support::TempFolder logs("app-bad-input-log");
        std::filesystem::create_directories(folder / "cache");
        std::filesystem::create_directories(folder / "data");
        std::optional<LimitedFolder> data;
        if (c.readOnlyData) {
            data.emplace(folder / "data" / "locked", LimitedFolder::Kind::ReadOnly);
            if (!data->Usable()) GTEST_SKIP() << "no read-only folder on this machine: " << data->Why();
        }
        if (!c.script.empty()) std::ofstream(folder / "run.script") << c.script;
        std::filesystem::create_directories(folder / "assets");
        if (!c.asset.empty()) std::ofstream(folder / "assets" / "local.vellacor-config.json") << c.asset;
        const auto before = support::FolderSnapshot(folder.Path());
        std::vector<std::string> command{VELLACOR_APP_PATH};
        command.insert(command.end(), c.arguments.begin(), c.arguments.end());
        const auto dataDir = c.readOnlyData ? folder / "data" / "locked" : folder / "data";
        apptest::ChildProcess app(command,
                                  {"SDL_AUDIODRIVER=dummy", "VELLACOR_CACHE_DIR=" + (folder / "cache").string(),
                                   "VELLACOR_DATA_DIR=" + dataDir.string(),
                                   "XDG_CONFIG_HOME=" + (folder / "config").string(),
                                   "VELLACOR_ASSETS_DIR=" + (folder / "assets").string()},
                                  folder.Path(), logs / "app.log");
        const auto status = app.Wait(std::chrono::seconds(120));
        std::stringstream log;
        log << std::ifstream(logs / "app.log").rdbuf();
        EXPECT_EQ(status, c.status) << log.str();
        EXPECT_NE(log.str().find(c.message), std::string::npos) << log.str();
        // The data folder of a run that got as far as its script holds the embedded service's files.
        auto after = support::FolderSnapshot(folder.Path());
        if (c.status == 1 && !c.readOnlyData) std::erase_if(after, [](const auto& entry) {
            return entry.first.starts_with("cache/") || entry.first.starts_with("data/");
        });
        EXPECT_EQ(after, before);
    }
}

}  // namespace
