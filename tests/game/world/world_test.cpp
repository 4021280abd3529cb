// The whole world as the app builds it, driven through its on-screen controls with injected
// pointer input: walk up to a car, get in, start, drive, switch the lamps, open the horn panel
// and get out again, reading the world dump as a script would.

#include "engine/core/transform.hpp"
#include "engine/ui/event_system.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "game/world/world_dump.hpp"
#include "game/world/world_scene.hpp"
#include "tests/game/world/world_fixture.hpp"

namespace {

// Builds the complete world, without sounds, for each test. Input goes in through named on-screen
// controls or injected keys, and results are read back from the dump, from Active or from the
// world itself.
class WorldSceneTest : public worldtest::WorldTest {
public:
    // The base runs first, because it resets the engine's static state and makes the loop that the
    // harness drives. The 30 frames, half a second at kFrame, let cars and walker settle; the
    // first test expects near-zero speeds and a grounded player.
    void SetUp() override {
        WorldTest::SetUp();
        game::WorldSettings settings;
        settings.withSounds = false;
        world = game::BuildWorld(settings);
        // The callback looks up loop when it is called, so it also drives a loop that a test puts
        // in its place.
        harness = std::make_unique<engine::UiTestHarness>([this](double delta) { loop->RunFrame(delta); });
        Frames(30);
    }
    // The harness goes before the base tears down the loop, since its callback reaches into that
    // loop.
    void TearDown() override {
        harness.reset();
        WorldTest::TearDown();
    }
    void Tap(const char* name) { harness->Tap(engine::UiTestHarness::CenterOf(engine::UiTestHarness::Get(name))); }
    // Moves to the point where the pointer already is, so the press stays on the button for the
    // given count. Without the release at the end the button would stay down for the next steps.
    void Hold(const char* name, int frames) {
        harness->MoveTo(engine::UiTestHarness::CenterOf(engine::UiTestHarness::Get(name)));
        harness->Press();
        for (int i = 0; i < frames; ++i) harness->MoveTo(harness->PointerPosition());
        harness->Release();
    }
    // False covers both an absent object and a hidden one, so a false result alone does not show
    // that the name exists.
    static bool Active(const char* name) {
        auto object = engine::UiTestHarness::Find(name);
        return object && object->ActiveInHierarchy();
    }
    nlohmann::ordered_json Dump() const { return game::DumpWorld(world); }

    game::World world;
    std::unique_ptr<engine::UiTestHarness> harness;
};

TEST_F(WorldSceneTest, TheControlsCarryTheirFieldNamesAndOnlyTheWalkingOnesShowAtFirst) {
    for (const char* name : {"Joystick", "JumpButton", "PlayerCamera", "Player"}) EXPECT_TRUE(Active(name)) << name;
    for (const char* name : {"DriveButton", "ExitCarButton", "UiPanel", "GasButton", "BrakeButton", "LeftButton", "RightButton",
                             "Dbutton", "Rbutton", "StartButton", "StopButton", "LightOnButton", "LightOffButton", "HornPanel",
                             "HornOpenButton", "SuspensionPanel"})
        EXPECT_FALSE(Active(name)) << name;
    auto dump = Dump();
    EXPECT_EQ(dump["cars"].size(), 3u);
    // -1 stands for walking; otherwise inCar is the zero-based index into world.cars.
    EXPECT_EQ(dump["player"]["inCar"], -1);
    EXPECT_EQ(dump["engineRunning"], false);
    EXPECT_EQ(dump["player"]["isGrounded"], true);
    EXPECT_EQ(dump["selfDriving"]["name"], "GreenRunabout");
    for (const auto& car : dump["cars"]) {
        EXPECT_EQ(car["gear"], "Neutral");
        EXPECT_EQ(car["lampsLit"].size(), 0u) << car["name"];
        EXPECT_NEAR(car["speed"].get<float>(), 0, 0.05f);
    }
}

TEST_F(WorldSceneTest, GetInStartDriveSwitchLightsAndGetOut) {
    // Walk up to the middle car.
    const game::BuiltCar& car = world.cars[1];
    // Puts the walker 3.5 units behind the car, as Drive takes it towards +z. The two frames that
    // follow let the world notice the car nearby and show DriveButton.
    world.player->Transform().SetPosition(car.root->Transform().Position() + glm::vec3(0, 0.05f, -3.5f));
    Frames(2);
    ASSERT_TRUE(Active("DriveButton"));
    EXPECT_EQ(Dump()["nearCar"], 1);
    Tap("DriveButton");
    ASSERT_EQ(Dump()["player"]["inCar"], 1);
    EXPECT_FALSE(Active("Joystick"));
    EXPECT_TRUE(Active("GasButton"));
    EXPECT_TRUE(Active("StartButton"));
    EXPECT_TRUE(Active("LightOffButton"));
    // Raw pointers are compared, so this holds only if the view has changed to this very car's
    // camera.
    EXPECT_EQ(world.ActiveCamera(), car.camera->GetComponent<engine::Camera>().Get());

    Tap("StartButton");
    Frames();
    EXPECT_TRUE(Active("StopButton"));
    EXPECT_FALSE(Active("StartButton"));
    Tap("Dbutton");
    float z = car.root->Transform().Position().z;
    Hold("GasButton", 90);
    auto dump = Dump();
    EXPECT_EQ(dump["engineRunning"], true);
    EXPECT_EQ(dump["cars"][1]["gear"], "Drive");
    EXPECT_GT(dump["cars"][1]["speed"].get<float>(), 1.0f);
    EXPECT_GT(car.root->Transform().Position().z, z + 1.0f);
    EXPECT_LT(std::abs(dump["cars"][0]["speed"].get<float>()), 0.05f);  // the others stay put

    // Lamps: the light switch of this car only.
    Tap("LightOffButton");  // Off -> SpecificOn (tail lamps)
    Tap("LightOffButton");  // -> AllOn
    dump = Dump();
    EXPECT_EQ(dump["cars"][1]["lights"], "AllOn");
    EXPECT_EQ(dump["cars"][0]["lights"], "Off");
    auto lit = dump["cars"][1]["lampsLit"];
    EXPECT_NE(std::find(lit.begin(), lit.end(), "LeftHeadLight"), lit.end());
    EXPECT_NE(std::find(lit.begin(), lit.end(), "RightTailLight"), lit.end());
    EXPECT_NE(std::find(lit.begin(), lit.end(), "LeftRunningLight"), lit.end());  // in Drive

    Tap("HazardButton");
    EXPECT_EQ(Dump()["cars"][1]["hazard"], true);
    Tap("HornOpenButton");
    EXPECT_TRUE(Active("HornPanel"));
    Tap("Button7");  // closes the panel
    EXPECT_FALSE(Active("HornPanel"));
    Tap("TrunkButton");
    EXPECT_EQ(Dump()["cars"][1]["trunksOpen"], true);

    Hold("BrakeButton", 120);
    EXPECT_LT(std::abs(Dump()["cars"][1]["speed"].get<float>()), 0.1f);
    Tap("ExitCarButton");
    dump = Dump();
    EXPECT_EQ(dump["player"]["inCar"], -1);
    EXPECT_EQ(dump["player"]["visible"], true);
    EXPECT_EQ(dump["engineRunning"], true);  // leaving keeps the engine on
    EXPECT_TRUE(Active("Joystick"));
    EXPECT_FALSE(Active("GasButton"));
    EXPECT_EQ(dump["cars"][1]["hazard"], true);  // still blinking, left behind
}

TEST_F(WorldSceneTest, OnAKeyboardWDrivesAndSStopsAndNoKeyStaysHeldAfterLeaving) {
    const game::BuiltCar& car = world.cars[0];
    world.player->Transform().SetPosition(car.root->Transform().Position() + glm::vec3(0, 0.05f, -3.5f));
    Frames(2);
    Tap("DriveButton");
    Tap("StartButton");
    Tap("Dbutton");
    // Input is taken up at the start of a frame, so a key change needs a frame before its effect
    // can be checked. With the 60 frames below, W is down for 62 frames and A for 61.
    auto key = [&](engine::KeyCode code, bool down) {
        engine::Input::InjectKey(code, down);
        Frames();
    };
    key(engine::KeyCode::W, true);
    key(engine::KeyCode::A, true);
    Frames(60);
    EXPECT_TRUE(world.controls.gasButton->IsHeld());
    EXPECT_EQ(car.controller->steeringAngle, -30.0f);
    EXPECT_GT(car.controller->ForwardSpeed(), 1.0f);
    key(engine::KeyCode::A, false);
    key(engine::KeyCode::W, false);
    key(engine::KeyCode::S, true);
    Frames(120);
    EXPECT_LT(std::abs(car.controller->ForwardSpeed()), 0.1f);
    Tap("ExitCarButton");  // S still down
    // Leaving has to release the on-screen brake and clear both pedal flags although the key is
    // still down, or the car left behind would keep the player's last input.
    EXPECT_FALSE(world.controls.brakeButton->IsHeld());
    EXPECT_FALSE(car.controller->isBrakePressed);
    EXPECT_FALSE(car.controller->isGasPressed);
}

TEST_F(WorldSceneTest, OnATouchScreenTheJumpButtonJumpsAndHidesWhileDriving) {
    const float ground = world.player->Transform().Position().y;
    harness->MoveTo(engine::UiTestHarness::CenterOf(engine::UiTestHarness::Get("JumpButton")));
    harness->Press();
    float highest = ground;
    for (int i = 0; i < 30; ++i) {
        harness->MoveTo(harness->PointerPosition());
        // The peak is kept over all 30 moves, because at the end the walker may already be on the
        // way down.
        highest = std::max(highest, world.player->Transform().Position().y);
    }
    harness->Release();
    EXPECT_GT(highest, ground + 0.3f);
    Frames(120);
    EXPECT_NEAR(world.player->Transform().Position().y, ground, 0.05f);  // landed, and no second jump

    world.player->Transform().SetPosition(world.cars[0].root->Transform().Position() + glm::vec3(0, 0.05f, -3.5f));
    Frames(2);
    Tap("DriveButton");
    EXPECT_FALSE(Active("JumpButton"));
    Tap("ExitCarButton");
    EXPECT_TRUE(Active("JumpButton"));
}

TEST_F(WorldSceneTest, ACarLeftWithGasHeldComesToRest) {
    const game::BuiltCar& car = world.cars[0];
    world.player->Transform().SetPosition(car.root->Transform().Position() + glm::vec3(0, 0.05f, -3.5f));
    Frames(2);
    Tap("DriveButton");
    Tap("StartButton");
    Tap("Dbutton");
    engine::Input::InjectKey(engine::KeyCode::W, true);
    Frames(90);
    ASSERT_GT(car.controller->ForwardSpeed(), 2.0f);
    Tap("ExitCarButton");  // W still down
    Seconds(4);
    EXPECT_LT(std::abs(car.controller->ForwardSpeed()), 0.1f);
    engine::Input::InjectKey(engine::KeyCode::W, false);
    // Back in, the pedals drive again.
    world.player->Transform().SetPosition(car.root->Transform().Position() + glm::vec3(0, 0.05f, -3.5f));
    Frames(2);
    // Neither StartButton nor Dbutton is tapped again: engine and gear must have outlasted the
    // exit for W alone to move the car.
    Tap("DriveButton");
    engine::Input::InjectKey(engine::KeyCode::W, true);
    Frames(90);
    EXPECT_GT(car.controller->ForwardSpeed(), 1.0f);
    engine::Input::InjectKey(engine::KeyCode::W, false);
}

TEST_F(WorldSceneTest, TheCarChosenInAMenuIsTheOneTheWalkerStandsAt) {
    // The world from SetUp was built without this choice of car, so loop, scene and physics are
    // cleared before another is built. Hooks belong to a loop, so the input hook is set again on
    // the new one.
    loop.reset();
    engine::SceneManager::Reset();
    engine::Physics::Reset();
    loop = std::make_unique<engine::FrameLoop>();
    loop->SetInputHook([] { engine::Input::BeginFrame(engine::Time::UnscaledDeltaTime()); });
    game::WorldSettings settings;
    settings.withSounds = false;
    settings.chosenCar = 2;
    world = game::BuildWorld(settings);
    // No position is set here: BuildWorld itself must place the walker close enough to car 2, the
    // last of three, for DriveButton to show.
    Frames(2);
    EXPECT_EQ(Dump()["nearCar"], 2);
    EXPECT_TRUE(Active("DriveButton"));
}

}  // namespace

namespace {

// F, L, Q, E and G press the buttons a finger would; a text field with the keyboard keeps them.
TEST_F(WorldSceneTest, WorldKeysPressTheButtonsOnShowAndNotWhileTyping) {
    // The key is up for a frame of its own, so that a repeat of the same key, such as L or Q twice
    // in the table, counts as a new press.
    auto press = [&](engine::KeyCode code) {
        engine::Input::InjectKey(code, true);
        Frames();
        engine::Input::InjectKey(code, false);
        Frames();
    };
    press(engine::KeyCode::F);  // no car near: no DRIVE button, nothing to leave
    EXPECT_EQ(Dump()["player"]["inCar"], -1);
    const game::BuiltCar& car = world.cars[1];
    world.player->Transform().SetPosition(car.root->Transform().Position() + glm::vec3(0, 0.05f, -3.5f));
    Frames(2);

    // Typing into a field: F goes to the text, the player stays out.
    auto fieldCanvas = engine::UiFactory::CreateCanvas("FieldCanvas", 1.0f, 50);
    auto field = engine::UiFactory::CreateInputField("Field", fieldCanvas->GameObject(), "Type");
    field->ActivateInputField();
    // A car is near now, so only the field's hold on the keyboard can keep F from getting the
    // player in.
    press(engine::KeyCode::F);
    EXPECT_EQ(Dump()["player"]["inCar"], -1);
    field->DeactivateInputField();

    int horns = 0;
    world.controls.hornButtons[0]->OnClick().Subscribe([&] { ++horns; });
    struct Step {
        engine::KeyCode key;
        const char* field;
        nlohmann::json expected;
    };
    // The rows run as one sequence, each starting from the state the row before it left. The first
    // F gets in, so that the L, Q and E rows have a car to act on, and the last F gets out;
    // inserting or reordering rows changes what later ones must expect.
    const Step steps[] = {
        {engine::KeyCode::F, "inCar", 1},
        {engine::KeyCode::L, "lights", "SpecificOn"},
        {engine::KeyCode::L, "lights", "AllOn"},
        {engine::KeyCode::Q, "leftSignal", true},
        {engine::KeyCode::Q, "leftSignal", false},
        {engine::KeyCode::E, "rightSignal", true},
        {engine::KeyCode::F, "inCar", -1},
    };
    for (const Step& step : steps) {
        // Just before the last F the player is still seated, so G must sound the first horn once
        // here. After that F, the final G must leave the count at 1.
        if (step.key == engine::KeyCode::F && step.expected == -1) {
            press(engine::KeyCode::G);
            EXPECT_EQ(horns, 1);
        }
        press(step.key);
        auto dump = Dump();
        const auto& value = std::string(step.field) == "inCar" ? dump["player"]["inCar"] : dump["cars"][1][step.field];
        EXPECT_EQ(value, step.expected) << step.field;
    }
    press(engine::KeyCode::G);  // walking: no horn
    EXPECT_EQ(horns, 1);
}

}  // namespace
