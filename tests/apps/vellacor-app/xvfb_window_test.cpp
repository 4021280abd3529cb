// vellacor-app in a real X window under Xvfb: the pointer and the keyboard come from xdotool, so
// every event travels the SDL path into the UI. The app's --script steps only wait and dump the
// UI; the test reads where the controls are from the dumps and clicks and types there.

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tests/apps/vellacor-app/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using apptest::ChildProcess;

// Joins texts by appending (GCC 12 warns wrongly about "literal" + std::string here).
std::string Cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto part : parts) out.append(part);
    return out;
}
using nlohmann::json;

// The dump at `file` once it is whole, or null after `timeout`.
json WaitForDump(const std::filesystem::path& file, ChildProcess& app, std::chrono::seconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline && app.Running()) {
        std::ifstream in(file);
        if (in) {
            std::stringstream text;
            text << in.rdbuf();
            json dump = json::parse(text.str(), nullptr, false);
            if (!dump.is_discarded()) return dump;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return nullptr;
}

const json* Object(const json& dump, const std::string& name) {
    for (const auto& entry : dump["objects"])
        if (entry["name"] == name) return &entry;
    return nullptr;
}

class XvfbWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        xvfb = apptest::FindProgram("Xvfb");
        xdotool = apptest::FindProgram("xdotool");
        if (xvfb.empty() || xdotool.empty()) {
            GTEST_SKIP() << "Xvfb or xdotool is not installed (scripts/install-deps installs both)";
        }
        // A display number of our own; the server refuses one that is taken.
        for (int attempt = 0; attempt < 5 && !server; ++attempt) {
            int number = 50 + int((::getpid() + attempt * 7) % 400);
            display = Cat({":", std::to_string(number)});
            auto candidate = std::make_unique<ChildProcess>(
                std::vector<std::string>{xvfb.string(), display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                std::vector<std::string>{}, std::filesystem::path{}, folder / Cat({"xvfb", std::to_string(attempt), ".log"}));
            auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (candidate->Running() && std::chrono::steady_clock::now() < deadline) {
                if (apptest::RunCommand({xdotool.string(), "getdisplaygeometry"}, {Cat({"DISPLAY=", display})}) == 0) {
                    server = std::move(candidate);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
        if (!server) GTEST_SKIP() << "Xvfb could not start a display here";
    }

    // xdotool on our display.
    int Xdotool(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), xdotool.string());
        return apptest::RunCommand(arguments, {Cat({"DISPLAY=", display})});
    }
    // A click at the centre of a dumped object, in the window's own pixels.
    void ClickAt(const std::string& window, const json& object) {
        const auto& rect = object["rect"];
        int x = int(rect["x"].get<double>() + rect["width"].get<double>() / 2);
        int y = int(rect["y"].get<double>() + rect["height"].get<double>() / 2);
        ASSERT_EQ(Xdotool({"mousemove", "--window", window, std::to_string(x), std::to_string(y)}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        // Pressed and released as a hand does, a few frames apart.
        ASSERT_EQ(Xdotool({"mousedown", "1"}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(120));
        ASSERT_EQ(Xdotool({"mouseup", "1"}), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }

    support::TempFolder folder{"xvfb-window-test"};
    std::filesystem::path xvfb, xdotool;
    std::string display;
    std::unique_ptr<ChildProcess> server;
};

TEST_F(XvfbWindowTest, ClickingAndTypingInTheWindowGeneratesAWorld) {
    {
        std::ofstream script(folder / "steps.txt");
        script << "wait-state Ready 60\nframes 10\ndump-ui start.json\n"
                  "wait-visible StylePickerPanel 60\nframes 10\ndump-ui picker.json\n"
                  "wait-state Generating 60\nexpect-text GenerateButton CANCEL\n"
                  "wait-state Ready 120\nframes 5\ndump-ui end.json\n";
    }
    ChildProcess app({VELLACOR_APP_PATH, "--generator", "--size", "1280x720", "--script", "steps.txt"},
                     // A cache (with the embedded service's database) and settings of its
                     // own: other tests' apps run at the same time, and one of them deleting a
                     // skybox from a shared history took this one's pictures away.
                     {Cat({"DISPLAY=", display}), "SDL_AUDIODRIVER=dummy", "SDL_VIDEODRIVER=x11",
                      Cat({"HOME=", folder.Path().string()}), Cat({"VELLACOR_CACHE_DIR=", (folder / "cache").string()}),
                      Cat({"XDG_CONFIG_HOME=", (folder / "config").string()}),
                      // libdbus (opened by SDL's X11 video) loses a buffer of its own, and
                      // LeakSanitizer's tracer at times crashes on Mesa's threads at exit: the
                      // app's exit is not leak-checked here (the in-process tests check ours).
                      "ASAN_OPTIONS=detect_leaks=0"}, folder.Path(),
                     folder / "app.log");
    ASSERT_TRUE(app.Started());
    json start = WaitForDump(folder / "start.json", app, std::chrono::seconds(90));
    ASSERT_FALSE(start.is_null()) << "the app did not reach Ready; see " << (folder / "app.log");
    std::string window = apptest::Capture(Cat({"DISPLAY=", display, " ", xdotool.string(), " search --onlyvisible --name '^Vellacor$' | head -n 1"}));
    ASSERT_FALSE(window.empty());
    // The desktop entry's StartupWMClass is the window's class, so a desktop ties the window to
    // its entry (its icon, its name in the task list).
    std::string wmClass;
    {
        std::ifstream entry(VELLACOR_SOURCE_DIR "/packaging/vellacor-app.desktop");
        for (std::string line; std::getline(entry, line);)
            if (line.rfind("StartupWMClass=", 0) == 0) wmClass = line.substr(15);
    }
    ASSERT_FALSE(wmClass.empty());
    EXPECT_EQ(apptest::Capture(Cat({"DISPLAY=", display, " ", xdotool.string(), " search --onlyvisible --class '^", wmClass,
                                    "$' | head -n 1"})),
              window);

    const json* prompt = Object(start, "PromptInput");
    const json* generate = Object(start, "GenerateButton");
    ASSERT_TRUE(prompt && generate);
    EXPECT_EQ((*generate)["text"], "GENERATE");
    ClickAt(window, *prompt);
    ASSERT_EQ(Xdotool({"type", "--delay", "30", "sunset over the ocean"}), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // No style yet: GENERATE opens the picker.
    ClickAt(window, *generate);
    json picker = WaitForDump(folder / "picker.json", app, std::chrono::seconds(30));
    ASSERT_FALSE(picker.is_null());
    const json* style = Object(picker, "AnimeSky");
    ASSERT_TRUE(style);
    ClickAt(window, *style);
    ClickAt(window, *generate);

    json end = WaitForDump(folder / "end.json", app, std::chrono::seconds(150));
    ASSERT_FALSE(end.is_null()) << "the generation did not finish; see " << (folder / "app.log");
    EXPECT_EQ(app.Wait(std::chrono::seconds(30)), 0);
    EXPECT_EQ(end["generator"]["state"], "Ready");
    EXPECT_EQ(end["generator"]["lastError"], "");
    EXPECT_EQ((*Object(end, "SelectedStyleText"))["text"], "Anime Sky");
    // The finished world's prompt is the service's reading of what was typed.
    EXPECT_NE((*Object(end, "PromptInput"))["text"].get<std::string>().find("sunset over the ocean"), std::string::npos);
    EXPECT_EQ((*Object(end, "GenerateButton"))["text"], "GENERATE");
}

}  // namespace
