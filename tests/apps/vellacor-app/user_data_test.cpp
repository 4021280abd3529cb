// The user's worlds as the app keeps them: the embedded service's history lives in the data folder
// (not in the cache, which cleaners empty), an older cache copy is moved there once, and the
// history's dates are written as the user's locale writes them.

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/vellacor-app/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {
namespace fs = std::filesystem;

// Generates a world when `generate`, then opens the history and dumps the screen.
std::string Script(bool generate) {
    std::string steps = "wait-state Ready 60\n";
    if (generate)
        steps +=
            "tap StyleButton\nwait-visible StylePickerPanel 5\ntap-text Anime Sky\ntype PromptInput \"a quiet lake\"\n"
            "tap GenerateButton\nwait-state Generating 10\nwait-state Ready 120\n";
    return steps + "tap HistoryButton\nwait-visible TimestampText 10\nframes 5\ndump-ui dump.json\n";
}

class UserDataTest : public ::testing::Test {
protected:
    // Runs the app on `steps` with the given folders (and extra environment); its exit status.
    int RunApp(const std::string& steps, const fs::path& data, std::vector<std::string> environment = {}) {
        std::ofstream(folder / "steps.txt") << steps;
        environment.insert(environment.end(),
                           {"SDL_AUDIODRIVER=dummy", "VELLACOR_CACHE_DIR=" + (folder / "cache").string(),
                            "VELLACOR_DATA_DIR=" + data.string(), "XDG_CONFIG_HOME=" + (folder / "config").string()});
        apptest::ChildProcess app({VELLACOR_APP_PATH, "--generator", "--headless", "--size", "640x480", "--script",
                                   "steps.txt"},
                                  environment, folder.Path(), folder / "app.log");
        auto status = app.Wait(std::chrono::seconds(180));
        std::ifstream in(folder / "app.log");
        std::stringstream text;
        text << in.rdbuf();
        log = text.str();
        return status.value_or(-100);
    }
    // The texts of the objects called `name` in the last dump.
    std::vector<std::string> Shown(const char* name) {
        std::ifstream in(folder / "dump.json");
        auto dump = nlohmann::json::parse(in);
        std::vector<std::string> texts;
        for (const auto& entry : dump["objects"])
            if (entry["name"] == name && entry["text"].is_string()) texts.push_back(entry["text"]);
        return texts;
    }
    // The history shows the world the script made (beside the service's seeded ones).
    bool Made() {
        auto rows = Shown("DescriptionText");
        return std::any_of(rows.begin(), rows.end(), [](const std::string& row) { return row.find("a quiet lake") != std::string::npos; });
    }
    support::TempFolder folder{"user-data-test"};
    std::string log;
};

TEST_F(UserDataTest, HistoryKeptInTheCacheFolderMovesToTheDataFolderOnce) {
    // A world made, then its service folder put where earlier versions kept it.
    ASSERT_EQ(RunApp(Script(true), folder / "first"), 0) << log;
    ASSERT_TRUE(fs::exists(folder / "first" / "embedded-service" / "service.sqlite"));
    EXPECT_FALSE(fs::exists(folder / "cache" / "embedded-service"));
    fs::rename(folder / "first" / "embedded-service", folder / "cache" / "embedded-service");

    ASSERT_EQ(RunApp(Script(false), folder / "data"), 0) << log;
    EXPECT_TRUE(Made()) << "the world made before the move is in the history";
    EXPECT_TRUE(fs::exists(folder / "data" / "embedded-service" / "service.sqlite"));
    EXPECT_FALSE(fs::exists(folder / "cache" / "embedded-service"));
    // Once: a cache folder that turns up again later is left alone.
    fs::create_directories(folder / "cache" / "embedded-service");
    std::ofstream(folder / "cache" / "embedded-service" / "service.sqlite") << "not a database";
    ASSERT_EQ(RunApp(Script(false), folder / "data"), 0) << log;
    EXPECT_TRUE(Made());
}

TEST_F(UserDataTest, HistoryDatesFollowTheUsersTimeLocale) {
    // A German locale of our own: these machines carry only C and C.UTF-8.
    fs::create_directories(folder / "locales");
    std::string define = "localedef -i de_DE -f UTF-8 '" + (folder / "locales" / "de_DE.UTF-8").string() + "' 2>/dev/null";
    if (std::system(define.c_str()) != 0) GTEST_SKIP() << "localedef cannot make de_DE.UTF-8 here";
    // glibc keeps the LOCPATH list it splits for the process's life: not a leak of ours.
    std::ofstream(folder / "lsan.supp") << "leak:__argz_add_sep\n";
    const std::vector<std::string> german{"LOCPATH=" + (folder / "locales").string(), "LC_ALL=", "LANG=C.UTF-8",
                                          "LC_TIME=de_DE.UTF-8", "LSAN_OPTIONS=suppressions=" + (folder / "lsan.supp").string()};
    ASSERT_EQ(RunApp(Script(false), folder / "data", german), 0) << log;
    auto dates = Shown("TimestampText");
    ASSERT_FALSE(dates.empty());
    for (const auto& date : dates) EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d)"))) << date;
    // Under the C locale (and C.UTF-8) the invariant pattern stays.
    ASSERT_EQ(RunApp(Script(false), folder / "data", {"LC_ALL=", "LANG=C.UTF-8", "LC_TIME="}), 0) << log;
    dates = Shown("TimestampText");
    ASSERT_FALSE(dates.empty());
    for (const auto& date : dates) EXPECT_TRUE(std::regex_match(date, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)"))) << date;
}

}  // namespace
