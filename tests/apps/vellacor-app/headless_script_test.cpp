// vellacor-app --script run headless: the steps drive the live screen, and a step that cannot be
// done ends the run with status 1 and a message naming its line.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/vellacor-app/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

class HeadlessScriptTest : public ::testing::Test {
protected:
    // Runs the app on `steps`; its exit status, and its output in `log`.
    int RunApp(const std::string& steps, std::string& log) {
        std::ofstream(folder / "steps.txt") << steps;
        apptest::ChildProcess app({VELLACOR_APP_PATH, "--generator", "--headless", "--size", "640x480", "--script",
                                   "steps.txt"},
                                  // Cache, data and settings folders of its own: other tests' apps run at
                                  // the same time.
                                  {"SDL_AUDIODRIVER=dummy", "HOME=" + folder.Path().string(),
                                   "VELLACOR_CACHE_DIR=" + (folder / "cache").string(),
                                   "VELLACOR_DATA_DIR=" + (folder / "data").string(),
                                   "XDG_CONFIG_HOME=" + (folder / "config").string()},
                                  folder.Path(), folder / "app.log");
        auto status = app.Wait(std::chrono::seconds(120));
        std::ifstream in(folder / "app.log");
        std::stringstream text;
        text << in.rdbuf();
        log = text.str();
        return status.value_or(-100);
    }
    support::TempFolder folder{"headless-script-test"};
};

TEST_F(HeadlessScriptTest, StepsTypeAndCheckAndAFailingStepNamesItsLine) {
    std::string log;
    // The quotes keep the outer and doubled spaces, which all count: 2 + 3 + 2 + 5 + 1 makes 13.
    // The 400 is Anime Sky's own limit, so that check also shows that the pick took effect.
    ASSERT_EQ(RunApp("wait-state Ready 60\n"
                     "type PromptInput \"  two  words \"\n"
                     "expect-text PromptInput \"  two  words \"\n"
                     "tap GenerateButton\n"
                     "wait-visible StylePickerPanel 5\n"
                     "tap-text Anime Sky\n"
                     "expect-text SelectedStyleText Anime Sky\n"
                     "expect-text PromptCharacterLimit 13/400\n"
                     "dump-ui dump.json\n",
                     log),
              0)
        << log;
    std::ifstream in(folder / "dump.json");
    auto dump = nlohmann::json::parse(in);
    EXPECT_EQ(dump["generator"]["state"], "Ready");
    bool sawPicker = false;
    for (const auto& entry : dump["objects"]) sawPicker = sawPicker || entry["name"] == "StylePickerPanel";
    EXPECT_FALSE(sawPicker);  // the pick closed it

    ASSERT_EQ(RunApp("wait-state Ready 60\nexpect-text GenerateButton CANCEL\nframes 1\n", log), 1) << log;
    EXPECT_NE(log.find("line 2: \"expect-text GenerateButton CANCEL\": \"GenerateButton\" shows \"GENERATE\", not "
                       "\"CANCEL\""),
              std::string::npos)
        << log;
    ASSERT_EQ(RunApp("wait-state Ready 60\nfly away\n", log), 1) << log;
    EXPECT_NE(log.find("line 2: \"fly away\": unknown step \"fly\""), std::string::npos) << log;
}

}  // namespace
