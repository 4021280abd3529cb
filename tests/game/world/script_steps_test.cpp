// The world's script steps against the built world: hold keeps a pedal down for its seconds,
// joystick walks, dump-world writes the world's JSON, and a missing world or control is a clear
// error naming the line.

#include <chrono>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "engine/app/script_runner.hpp"
#include "engine/core/transform.hpp"
#include "game/world/world_scene.hpp"
#include "game/world/world_script_steps.hpp"
#include "tests/game/world/world_fixture.hpp"

namespace {

// Runs short scripts against a freshly built world and checks what they change and how they fail.
// SetUp builds the world with car 0 chosen, gives the runner a callback that advances the loop by
// one frame, and registers the world's steps with a lookup that yields null once loaded is false.
// A test then runs a script and reads the result from the world, the runner or the error text.
class ScriptStepsTest : public worldtest::WorldTest {
public:
    void SetUp() override {
        WorldTest::SetUp();
        game::WorldSettings settings;
        settings.withSounds = false;
        settings.chosenCar = 0;
        world = game::BuildWorld(settings);
        runner = std::make_unique<engine::ScriptRunner>([this] { loop->RunFrame(kFrame); });
        game::RegisterWorldScriptSteps(*runner, [this] { return loaded ? &world : nullptr; });
        Frames(5);
    }
    void TearDown() override {
        // The runner goes first because its callbacks reach into the loop and this fixture's
        // world.
        runner.reset();
        WorldTest::TearDown();
    }
    void Run(const std::string& script) { runner->Run(runner->Parse(script)); }
    // A script that succeeds gives an empty string, so a search for the expected words finds
    // nothing and the test fails.
    std::string ErrorOf(const std::string& script) {
        try {
            Run(script);
        } catch (const engine::ScriptError& error) {
            return error.what();
        }
        return "";
    }

    game::World world;
    bool loaded = true;
    std::unique_ptr<engine::ScriptRunner> runner;
};

TEST_F(ScriptStepsTest, HoldKeepsThePedalDownAndJoystickWalks) {
    glm::vec3 start = world.player->Transform().Position();
    Run("joystick 0 1 0.3\n");
    // Real-time steps: slow frames (a loaded machine, sanitizers) walk and drive less far.
    EXPECT_GT(glm::distance(world.player->Transform().Position(), start), 0.2f);
    EXPECT_FALSE(world.controls.joystick->IsHeld());

    // Back to the starting place, where the chosen car is in reach; DriveButton can only be tapped
    // there.
    world.player->Transform().SetPosition(start);
    Frames(2);
    // The order matters: get in, start the engine, select Drive, and only then press the gas.
    Run("tap DriveButton\ntap StartButton\ntap Dbutton\nhold GasButton 0.6\n");
    const auto& car = world.cars[0];
    EXPECT_GT(car.controller->ForwardSpeed(), 0.05f);
    EXPECT_FALSE(car.controller->isGasPressed);  // released at the end of the step
}

TEST_F(ScriptStepsTest, DumpWorldWritesTheWorldsJson) {
    // The process id keeps test processes running side by side from sharing a file.
    auto file = std::filesystem::temp_directory_path() / ("world_dump_" + std::to_string(::getpid()) + ".json");
    Run("dump-world " + file.string() + "\n");
    std::ifstream in(file);
    auto dump = nlohmann::json::parse(in);
    std::filesystem::remove(file);
    EXPECT_EQ(dump["cars"].size(), 3u);
    EXPECT_EQ(dump["nearCar"], 0);
    EXPECT_EQ(dump["cars"][0]["name"], "RedSedan");
    EXPECT_TRUE(runner->DumpUi().contains("world"));
}

TEST_F(ScriptStepsTest, AMissingWorldOrControlIsAClearError) {
    EXPECT_NE(ErrorOf("hold NoSuchButton 1\n").find("line 1"), std::string::npos);
    EXPECT_NE(ErrorOf("hold GasButton 1\n").find("not active"), std::string::npos);  // walking: no pedals
    EXPECT_NE(ErrorOf("hold GasButton -1\n").find("line 1"), std::string::npos);
    // Only the lookup changes; the built world itself stays in place.
    loaded = false;
    auto file = std::filesystem::temp_directory_path() / ("world_missing_" + std::to_string(::getpid()) + ".json");
    EXPECT_NE(ErrorOf("dump-world " + file.string() + "\n").find("the driving world is not loaded"), std::string::npos);
    // The step has to fail before it creates its output file.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(ErrorOf("joystick 0 1 1\n").find("the driving world is not loaded"), std::string::npos);
}

}  // namespace
