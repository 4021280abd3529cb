// What a newcomer meets on a first run of vellacor-app: --version, a --help that lists every
// script step the app knows, a machine without a display, and a service that takes no key we
// have. Each ends at once with a message that says what to do, and a status of its own.

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.hpp"
#include "tests/support/temp_folder.hpp"

namespace {

using namespace std::chrono_literals;
using support::ChildProcess;

class AppFirstRunTest : public ::testing::Test {
protected:
    // The environment of a user with no key anywhere: a home of the test's own, no key variables.
    std::vector<std::string> Environment(std::vector<std::string> extra = {}) const {
        std::vector<std::string> environment{"PATH=/usr/bin:/bin", "SDL_AUDIODRIVER=dummy",
                                             "HOME=" + folder.Path().string(),
                                             "VELLACOR_CACHE_DIR=" + (folder / "cache").string(),
                                             "XDG_CONFIG_HOME=" + (folder / "config").string()};
        environment.insert(environment.end(), extra.begin(), extra.end());
        return environment;
    }
    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    Run App(const std::vector<std::string>& arguments, std::vector<std::string> extra = {}) const {
        ChildProcess app(VELLACOR_APP_PATH, arguments, Environment(std::move(extra)), folder.Path().string());
        const int status = app.Wait(120s);
        return {status, app.Stdout(), app.Stderr()};
    }

    support::TempFolder folder{"app-first-run"};
};

TEST_F(AppFirstRunTest, VersionAndAHelpThatListsEveryStepTheAppKnows) {
    const Run version = App({"--version"});
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out.rfind("vellacor-app ", 0), 0u) << version.out;

    // The shell (the app's default) knows every step; a mistyped one names them all.
    std::ofstream(folder / "typo.script") << "fly away\n";
    const Run typo = App({"--headless", "--size", "320x240", "--script", "typo.script"});
    ASSERT_EQ(typo.status, 1) << typo.err;
    const std::string marker = "(the steps: ";
    const auto start = typo.err.find(marker);
    ASSERT_NE(start, std::string::npos) << typo.err;
    const auto end = typo.err.find(')', start);
    std::stringstream list(typo.err.substr(start + marker.size(), end - start - marker.size()));

    const Run help = App({"--help"});
    ASSERT_EQ(help.status, 0);
    int steps = 0;
    for (std::string verb; std::getline(list >> std::ws, verb, ',');) {
        ++steps;
        // Each step opens a line of the help: "  verb ARGUMENTS" (or two on a line, after " | ").
        const bool listed = help.out.find("\n  " + verb + " ") != std::string::npos ||
                            help.out.find("\n  " + verb + "\n") != std::string::npos ||
                            help.out.find("| " + verb + " ") != std::string::npos;
        EXPECT_TRUE(listed) << "--help does not list the step \"" << verb << "\"";
    }
    EXPECT_GE(steps, 21) << typo.err;
}

TEST_F(AppFirstRunTest, WithoutADisplayTheAppSaysHowToRunHeadless) {
    const Run run = App({}, {"DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(run.status, 2) << run.err;
    EXPECT_NE(run.err.find("there is no display to open a window on"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("--headless --screenshot"), std::string::npos) << run.err;
}

TEST_F(AppFirstRunTest, AServiceThatTakesNoKeyWeHaveEndsAHeadlessRunWithStatusThree) {
    ChildProcess service(SKYBOX_SERVICE_PATH, {"--port", "0", "--db", ":memory:", "--api-key", "the-only-key"},
                         Environment(), folder.Path().string());
    ASSERT_TRUE(service.ReadUntil([&] { return service.Stdout().find('\n') != std::string::npos; }, 60s))
        << service.Stderr();
    const std::string line = service.Stdout().substr(0, service.Stdout().find('\n'));
    const std::string url = line.substr(line.find("http://"));

    struct Case {
        const char* name;
        std::vector<std::string> key;
        const char* message;
    } cases[] = {
        {"no key anywhere", {}, "no API key found for the Skybox service: give one with --api-key KEY"},
        {"a key the service refuses", {"--api-key", "not-this-one"},
         "the Skybox service refused the API key (Something went wrong. Please recheck you API key.)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> arguments{"--service", url, "--headless", "--size", "320x240", "--prompt", "a lake"};
        arguments.insert(arguments.end(), c.key.begin(), c.key.end());
        const Run run = App(arguments);
        EXPECT_EQ(run.status, 3) << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        // Work still on the workers when the run ends is dropped quietly.
        EXPECT_EQ(run.err.find("Unhandled error"), std::string::npos) << run.err;
    }
}

}  // namespace
