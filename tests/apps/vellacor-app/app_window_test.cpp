// vellacor-app in a real X window: an Xvfb server of its own, the app drawing through the frame
// composer into its window, xdotool moving the real pointer. Skipped, saying why, where Xvfb or
// xdotool is missing or the server does not start.

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/io/image_codec.hpp"
#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {
using support::ChildProcess;
using namespace std::chrono_literals;

bool Executable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

class AppWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/Xvfb", "/usr/bin/xdotool"}) {
            if (!Executable(tool)) GTEST_SKIP() << tool << " is not installed (scripts/install-deps installs it)";
        }
        // Xvfb picks a free display and writes its number to stdout.
        xvfb = std::make_unique<ChildProcess>(
            "/usr/bin/Xvfb", std::vector<std::string>{"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
            std::vector<std::string>{}, "");
        bool started = xvfb->ReadUntil([&] { return xvfb->Stdout().find('\n') != std::string::npos; }, 15s);
        if (!started) GTEST_SKIP() << "Xvfb did not start: " << xvfb->Stderr();
        std::string number = xvfb->Stdout().substr(0, xvfb->Stdout().find('\n'));
        display.assign(1, ':').append(number);
        // Under LeakSanitizer: libdbus (which SDL's X11 video opens) loses a buffer of its own.
        std::ofstream(folder / "lsan.supp") << "leak:libdbus-1.so\n";
    }
    void TearDown() override {
        app.reset();
        if (xvfb) xvfb->Signal(SIGTERM);
        if (xvfb) xvfb->Wait(10s);
    }

    std::vector<std::string> Environment() const {
        return {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "VELLACOR_CACHE_DIR=" + (folder / "cache").string(),
                "HOME=" + folder.Path().string(), "PATH=/usr/bin:/bin",
                "LSAN_OPTIONS=suppressions=" + (folder / "lsan.supp").string(),
                // In sanitizer builds the app's own exit is not leak-checked here: LeakSanitizer's
                // tracer at times crashes on the threads Mesa and SDL leave behind at exit ("Tracer
                // caught signal 11"). Our leaks are checked by the in-process tests.
                "ASAN_OPTIONS=detect_leaks=0"};
    }
    void StartApp(std::vector<std::string> arguments) {
        app = std::make_unique<ChildProcess>(VELLACOR_APP_PATH, arguments, Environment(), folder.Path().string());
    }
    // Runs xdotool with `arguments`; its output.
    std::string Xdotool(std::vector<std::string> arguments) {
        ChildProcess tool("/usr/bin/xdotool", arguments, Environment(), "");
        EXPECT_EQ(tool.Wait(20s), 0) << tool.Stderr();
        return tool.Stdout();
    }
    bool AppSays(const std::string& text, std::chrono::milliseconds timeout = 30s) {
        return app->ReadUntil([&] { return app->Stderr().find(text) != std::string::npos; }, timeout);
    }

    support::TempFolder folder{"app-window"};
    std::unique_ptr<ChildProcess> xvfb;
    std::unique_ptr<ChildProcess> app;
    std::string display;
};

TEST_F(AppWindowTest, AClickOnTheButtonInTheWindowReachesItsHandler) {
    StartApp({"--scene", "first-light", "--size", "1280x720"});
    ASSERT_TRUE(AppSays("window open")) << app->Stderr();
    std::string window = Xdotool({"search", "--sync", "--onlyvisible", "--name", "^Vellacor$"});
    window = window.substr(0, window.find('\n'));
    ASSERT_FALSE(window.empty());
    // The DepthMeshButton: 200 x 56 at 24 pixels from the lower-left corner of the 1280 x 720 window.
    Xdotool({"mousemove", "--window", window, "124", "668", "click", "1"});
    EXPECT_TRUE(AppSays("Depth mesh on")) << app->Stderr();
    Xdotool({"click", "1"});
    EXPECT_TRUE(AppSays("Depth mesh off")) << app->Stderr();
    // A click beside the button reaches nothing.
    Xdotool({"mousemove", "--window", window, "400", "668", "click", "1"});
    app->Signal(SIGTERM);  // SDL turns it into a quit request
    EXPECT_EQ(app->Wait(30s), 0) << app->Stderr();
    EXPECT_EQ(app->Stderr().find("Depth mesh on", app->Stderr().find("Depth mesh off")), std::string::npos);
}

TEST_F(AppWindowTest, TheWindowAndAHeadlessRunShowTheSkyAndTheCanvas) {
    for (bool headless : {false, true}) {
        SCOPED_TRACE(headless ? "headless" : "window");
        std::string shot = (folder / (headless ? "headless.png" : "window.png")).string();
        std::vector<std::string> arguments{"--scene", "first-light", "--size", "640x360", "--frames", "3", "--screenshot", shot};
        if (headless) arguments.push_back("--headless");
        StartApp(arguments);
        ASSERT_EQ(app->Wait(60s), 0) << app->Stderr();
        std::ifstream file(shot, std::ios::binary);
        std::vector<std::uint8_t> png((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        auto image = engine::DecodeImage(png, 3);
        ASSERT_EQ(image.width, 640);
        ASSERT_EQ(image.height, 360);
        auto at = [&](int x, int y) {
            const std::uint8_t* p = &image.pixels[(std::size_t(y) * 640 + std::size_t(x)) * 3];
            return std::vector<int>{p[0], p[1], p[2]};
        };
        auto sky = at(320, 20);
        EXPECT_GT(sky[2], sky[0] + 40);  // blue above
        auto button = at(40, 360 - 40);
        EXPECT_LT(button[0] + button[1] + button[2], 150);  // the dark button in the lower-left corner
        auto grass = at(320, 330);
        EXPECT_GT(grass[1], grass[2]);  // green hills below
        // the painted sky, not the plain gradient shown until it is ready: the grass has texture
        int least = 255, most = 0;
        for (int x = 0; x < 640; x += 4) {
            least = std::min(least, at(x, 300)[1]);
            most = std::max(most, at(x, 300)[1]);
        }
        EXPECT_GT(most - least, 12) << "the ground is one flat colour";
        // the start-up line of the log, with the time from launch
        const auto line = app->Stderr().find("first frame with the UI after ");
        ASSERT_NE(line, std::string::npos) << app->Stderr();
        EXPECT_GT(std::atoi(app->Stderr().c_str() + line + 30), 0) << app->Stderr().substr(line, 60);
    }
}

}  // namespace
