// The world on a gamepad: SDL's virtual pad is plugged in, its buttons and axes go through SDL's
// game controller events and the input feeder into the frame loop, as a real pad's would.

#include <SDL2/SDL.h>

#include "engine/input/gamepad.hpp"
#include "engine/input/sdl_input_feeder.hpp"
#include "engine/ui/ui_test_harness.hpp"
#include "game/world/world_dump.hpp"
#include "game/world/world_scene.hpp"
#include "tests/game/world/world_fixture.hpp"

namespace {

// Filled by RecordRumble, which gets its address through the virtual pad's userdata; `low` keeps
// the strength of the latest call.
struct Rumbles {
    int count = 0;
    Uint16 low = 0;
};

// SDL calls this when a rumble is sent to the virtual pad. Returning 0 reports success; the
// high-frequency strength is ignored.
int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16) {
    auto* rumbles = static_cast<Rumbles*>(userdata);
    ++rumbles->count;
    rumbles->low = low;
    return 0;
}

class GamepadTest : public worldtest::WorldTest {
public:
    void SetUp() override {
        WorldTest::SetUp();
        // A skip here leaves SetUp at once, but TearDown still runs, with `joystick` null.
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << "no game controller subsystem: " << SDL_GetError();
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        // With the full controller counts, the pad's raw axis and button indices match SDL's
        // controller enums, so Button() and Axis() can pass an enum value straight on.
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test pad";
        // SDL keeps this pointer while the pad is attached, so it must point to something that
        // outlives the pad, here a fixture member.
        desc.userdata = &rumbles;
        desc.Rumble = RecordRumble;
        int device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        joystick = SDL_JoystickOpen(device);
        ASSERT_NE(joystick, nullptr) << SDL_GetError();
        // A virtual pad's triggers span the whole joystick range: its lowest value is "released".
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);
        SDL_JoystickSetVirtualAxis(joystick, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
        // The app's frame: window events into the feeder, then the input's new frame.
        loop->SetInputHook([this] {
            // Polling also makes SDL turn the pad's changed state into events. The queue is
            // emptied before BeginFrame, so a press set before a frame counts in that frame.
            SDL_Event event;
            while (SDL_PollEvent(&event)) feeder.Feed(event);
            engine::Input::BeginFrame(engine::Time::UnscaledDeltaTime());
        });
        game::WorldSettings settings;
        settings.withSounds = false;
        world = game::BuildWorld(settings);
        // The pad's arrival is itself an event, so frames must run through the hook before
        // Connected() can be true.
        Frames(10);
        ASSERT_TRUE(engine::Gamepad::Connected());
    }
    void TearDown() override {
        if (joystick) {
            SDL_JoystickClose(joystick);
            SDL_JoystickDetachVirtual(0);
            // Hands the events left by the detach to the feeder while the subsystem is still up.
            SDL_Event event;
            while (SDL_PollEvent(&event)) feeder.Feed(event);
        }
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
        WorldTest::TearDown();
    }
    // Setting the state sends nothing by itself; the frames that follow carry it through the hook
    // into the world.
    void Button(SDL_GameControllerButton button, bool down) {
        SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0);
        Frames(2);
    }
    void Tap(SDL_GameControllerButton button) {
        Button(button, true);
        Button(button, false);
    }
    // The axis stays where it is put, so a test has to set it back to let go of a stick or
    // trigger.
    void Axis(SDL_GameControllerAxis axis, Sint16 value) {
        SDL_JoystickSetVirtualAxis(joystick, axis, value);
        Frames(2);
    }
    nlohmann::ordered_json Dump() const { return game::DumpWorld(world); }

    game::World world;
    engine::SdlInputFeeder feeder;
    SDL_Joystick* joystick = nullptr;
    Rumbles rumbles;
};

// One continuous drive in which each step needs the state left by the one before: button A enters
// the car when the walker is near it and starts the engine once seated.
TEST_F(GamepadTest, WalkEnterStartShiftDriveBrakeAndLeave) {
    const game::BuiltCar& car = world.cars[1];
    world.player->Transform().SetPosition(car.root->Transform().Position() + glm::vec3(0, 0.05f, -3.5f));
    Frames(2);
    // The left stick walks: a short push moves the walker.
    glm::vec3 before = world.player->Transform().Position();
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
    Frames(10);
    Axis(SDL_CONTROLLER_AXIS_LEFTX, 0);
    EXPECT_GT(glm::length(world.player->Transform().Position() - before), 0.05f);
    EXPECT_TRUE(engine::UiTestHarness::Get("GamepadHint").ActiveInHierarchy());
    // The walk moved the player, so it is put back beside the car before nearCar is checked.
    world.player->Transform().SetPosition(car.root->Transform().Position() + glm::vec3(0, 0.05f, -3.5f));
    Frames(2);
    ASSERT_EQ(Dump()["nearCar"], 1);

    Tap(SDL_CONTROLLER_BUTTON_A);  // DRIVE
    ASSERT_EQ(Dump()["player"]["inCar"], 1);
    Tap(SDL_CONTROLLER_BUTTON_A);  // START
    Frames(2);
    EXPECT_EQ(Dump()["engineRunning"], true);
    Tap(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    EXPECT_EQ(Dump()["cars"][1]["gear"], "Drive");
    Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    Seconds(2);
    // The trigger works through the on-screen pedal, so the pedal itself reports being held.
    EXPECT_TRUE(world.controls.gasButton->IsHeld());
    EXPECT_GT(car.controller->ForwardSpeed(), 1.0f);
    Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, SDL_JOYSTICK_AXIS_MIN);
    EXPECT_FALSE(world.controls.gasButton->IsHeld());
    Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767);
    // Stops as soon as the car is nearly still; the limit of 600 rounds makes brakes that do not
    // work fail the check below instead of looping forever.
    for (int k = 0; k < 600 && std::abs(car.controller->ForwardSpeed()) > 0.1f; ++k) Frames();
    EXPECT_LT(std::abs(car.controller->ForwardSpeed()), 0.1f);
    Tap(SDL_CONTROLLER_BUTTON_DPAD_UP);
    EXPECT_EQ(Dump()["cars"][1]["lights"], "SpecificOn");
    Tap(SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(Dump()["cars"][1]["leftSignal"], true);
    Tap(SDL_CONTROLLER_BUTTON_B);  // leave, the trigger still pulled
    EXPECT_EQ(Dump()["player"]["inCar"], -1);
    // Leaving the car has to release the pedal by itself, as the trigger's axis is still at 32767.
    EXPECT_FALSE(world.controls.brakeButton->IsHeld());
    Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_JOYSTICK_AXIS_MIN);

    // A pointer move hides the hint; the pad's rumble reaches the pad.
    engine::Input::InjectMousePosition({10, 10});
    Frames(2);
    EXPECT_FALSE(engine::UiTestHarness::Get("GamepadHint").ActiveInHierarchy());
    engine::Gamepad::Rumble(0.5f, 0.5f, 100);
    // Exactly one call since the pad was attached, so nothing during the drive rumbled either.
    EXPECT_EQ(rumbles.count, 1);
    // Half of the 16-bit range: 0.5 x 65535 = 32767.5, about 0x7FFF, with 2 allowed for rounding.
    EXPECT_NEAR(rumbles.low, 0x7FFF, 2);
}

}  // namespace
