// Input as a frame sees it: down/up for exactly one frame, touches through their phases, the
// simulated mouse of the first finger, smoothed axes, and SDL events turned into the same events.

#include <SDL2/SDL.h>

#include <gtest/gtest.h>

#include "engine/input/input.hpp"
#include "engine/input/sdl_input_feeder.hpp"

namespace {
using engine::Input;
using engine::KeyCode;
using engine::Touch;

// Input keeps its state in static members shared by the whole process, so the fixture clears it on
// both sides of a test. Without that, a key left held by one test would be down at the start of
// the next.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Input::Reset(); }
    void TearDown() override { Input::Reset(); }
    // Injected events become visible through this call. The step matters to the smoothed axes,
    // which is why their test passes its own deltas.
    static void Frame(float delta = 1.0f / 60.0f) { Input::BeginFrame(delta); }
};

TEST_F(InputTest, ButtonDownAndUpLastOneFrameWhileHeldLastsUntilRelease) {
    Input::InjectMouseButton(0, true, {100, 200});
    EXPECT_FALSE(Input::GetMouseButton(0)) << "events wait for the next frame";
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    EXPECT_EQ(Input::MousePosition(), glm::vec3(100, 200, 0));
    Frame();
    EXPECT_FALSE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButton(0));
    // The release comes without a move before it. The held state changes at the next frame, and
    // the up edge lasts for that frame alone.
    Input::InjectMouseButton(0, false, {110, 190});
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
    Frame();
    EXPECT_FALSE(Input::GetMouseButtonUp(0));
    // Buttons that do not exist read as never pressed.
    EXPECT_FALSE(Input::GetMouseButton(7));
}

TEST_F(InputTest, APressAndReleaseInOneFrameIsStillSeen) {
    // Both edges have to survive when the button is up again before the frame starts. Comparing
    // only the held state of two frames would lose this click, as it is false in both.
    Input::InjectMouseButton(0, true, {1, 1});
    Input::InjectMouseButton(0, false, {1, 1});
    Frame();
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    EXPECT_FALSE(Input::GetMouseButton(0));
}

TEST_F(InputTest, ScrollAddsUpWithinAFrameAndResetsAfter) {
    // The two wheel steps sum to 1 + 2 = 3. The next frame has no scroll event and must read zero,
    // not the old value.
    Input::InjectScroll({0, 1});
    Input::InjectScroll({0, 2});
    Frame();
    EXPECT_EQ(Input::MouseScrollDelta(), glm::vec2(0, 3));
    Frame();
    EXPECT_EQ(Input::MouseScrollDelta(), glm::vec2(0, 0));
}

TEST_F(InputTest, TouchesGoThroughTheirPhasesAndDriveThePrimaryPointer) {
    Input::InjectTouch(5, Touch::Phase::Began, {10, 10});
    Input::InjectTouch(5, Touch::Phase::Moved, {12, 10});  // same frame: still Began
    Frame();
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).phase, Touch::Phase::Began);
    // The phase keeps the first event of the frame while the position takes the latest, so game
    // code cannot miss the start of a touch that moves at once.
    EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(12, 10));
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_EQ(Input::MousePosition(), glm::vec3(12, 10, 0));

    Input::InjectTouch(6, Touch::Phase::Began, {50, 50});  // a second finger does not move the pointer
    Frame();
    ASSERT_EQ(Input::TouchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).phase, Touch::Phase::Stationary);
    EXPECT_EQ(Input::GetTouch(1).phase, Touch::Phase::Began);
    EXPECT_EQ(Input::MousePosition(), glm::vec3(12, 10, 0));

    Input::InjectTouch(5, Touch::Phase::Moved, {20, 14});
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, Touch::Phase::Moved);
    // The delta is measured from the position of the frame before: (20, 14) - (12, 10) = (8, 4).
    EXPECT_EQ(Input::GetTouch(0).deltaPosition, glm::vec2(8, 4));
    EXPECT_EQ(Input::MousePosition(), glm::vec3(20, 14, 0));
    EXPECT_TRUE(Input::GetMouseButton(0));

    // An ended touch stays listed for one frame, so its Ended phase and the simulated button's
    // release can be read together.
    Input::InjectTouch(5, Touch::Phase::Ended, {20, 14});
    Frame();
    EXPECT_EQ(Input::GetTouch(0).phase, Touch::Phase::Ended);
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    Frame();
    ASSERT_EQ(Input::TouchCount(), 1) << "an ended touch is gone the frame after";
    // Touch indices are not stable: finger 6 slides from index 1 to index 0 once finger 5 is gone.
    // Code that follows a finger has to compare fingerId.
    EXPECT_EQ(Input::GetTouch(0).fingerId, 6);
    EXPECT_THROW(Input::GetTouch(1), std::out_of_range);
}

TEST_F(InputTest, MovesOfAnUnknownFingerAreIgnored) {
    // No Began came for finger 3, so the move must not create a touch.
    Input::InjectTouch(3, Touch::Phase::Moved, {1, 1});
    Frame();
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(InputTest, AxesMoveTowardsTheKeysAndSnapThroughZeroOnReversal) {
    Input::InjectKey(KeyCode::D, true);
    // The raw axis jumps to 1 at once, while the smoothed one climbs 3 units a second: 0.1 s gives
    // 0.3.
    Frame(0.1f);
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Horizontal"), 1.0f);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), 0.3f, 1e-6);
    // A full second would add 3 more, so this checks the clamp at 1.
    Frame(1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);
    // The axis stands at 1 when the direction turns. It drops to 0 first and then moves 0.1 * 3 to
    // -0.3; without the snap it would still read 0.7.
    Input::InjectKey(KeyCode::D, false);
    Input::InjectKey(KeyCode::LeftArrow, true);
    Frame(0.1f);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.3f, 1e-6) << "reversal starts from 0";
    Input::InjectKey(KeyCode::LeftArrow, false);
    // With no key held the value falls back at the same rate: -0.3 + 0.05 * 3 = -0.15.
    Frame(0.05f);
    EXPECT_NEAR(Input::GetAxis("Horizontal"), -0.15f, 1e-6) << "gravity pulls back to 0";
    Input::InjectKey(KeyCode::W, true);
    Input::InjectKey(KeyCode::S, true);
    Frame();
    EXPECT_FLOAT_EQ(Input::GetAxisRaw("Vertical"), 0.0f) << "opposite keys cancel";
    // An unknown axis name throws rather than reading 0, so a misspelt name shows at once.
    EXPECT_THROW(Input::GetAxis("Sideways"), std::invalid_argument);
}

TEST_F(InputTest, JumpIsTheSpaceKey) {
    Input::InjectKey(KeyCode::Space, true);
    Frame();
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    EXPECT_TRUE(Input::GetButton("Jump"));
    EXPECT_TRUE(Input::AnyKey());
    EXPECT_THROW(Input::GetButton("Fire9"), std::invalid_argument);
}

TEST_F(InputTest, JumpIsHeldWhileTheKeyOrAnOnScreenButtonHoldsIt) {
    Input::InjectButton("Jump", true);
    Frame();
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    Frame();
    EXPECT_TRUE(Input::GetButton("Jump"));
    EXPECT_FALSE(Input::GetButtonDown("Jump")) << "holding does not repeat the press";
    // The key joins and the button lets go: still held, no new press, no release.
    Input::InjectKey(KeyCode::Space, true);
    // Both changes fall in the same frame. Jump counts as held if either source holds it, so
    // swapping one for the other makes no edge.
    Input::InjectButton("Jump", false);
    Frame();
    EXPECT_TRUE(Input::GetButton("Jump"));
    EXPECT_FALSE(Input::GetButtonDown("Jump"));
    EXPECT_FALSE(Input::GetButtonUp("Jump"));
    Input::InjectKey(KeyCode::Space, false);
    Frame();
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
    EXPECT_FALSE(Input::GetButton("Jump"));
    EXPECT_THROW(Input::InjectButton("Fire9", true), std::invalid_argument);
    // The key was up before this, so the pair leaves the held state unchanged and just the two
    // edges show the tap.
    Input::InjectKey(KeyCode::Space, true);
    Input::InjectKey(KeyCode::Space, false);
    Frame();
    EXPECT_TRUE(Input::GetButtonDown("Jump")) << "a tap within one frame";
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
}

TEST_F(InputTest, OnScreenJumpButtonsTapWithinAFrameAndHoldTogether) {
    // A quick tap on the on-screen button: pressed and released before the next frame.
    Input::InjectButton("Jump", true);
    Input::InjectButton("Jump", false);
    Frame();
    EXPECT_TRUE(Input::GetButtonDown("Jump")) << "a tap of the on-screen button within one frame";
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
    EXPECT_FALSE(Input::GetButton("Jump"));
    Frame();
    EXPECT_FALSE(Input::GetButtonDown("Jump"));
    EXPECT_FALSE(Input::GetButtonUp("Jump"));

    // Two controls hold it: the button stays held until the last one lets go.
    Input::InjectButton("Jump", true);
    // Holds are counted: two presses give 2, the first release leaves 1 and the second 0.
    Input::InjectButton("Jump", true);
    Frame();
    Input::InjectButton("Jump", false);
    Frame();
    EXPECT_TRUE(Input::GetButton("Jump")) << "the other control still holds it";
    EXPECT_FALSE(Input::GetButtonUp("Jump"));
    Input::InjectButton("Jump", false);
    Input::InjectButton("Jump", false);  // an extra release holds nothing back
    Frame();
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
    // If the extra release had taken the count to -1, this press would only bring it back to 0 and
    // Jump would not go down.
    Input::InjectButton("Jump", true);
    Frame();
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
}

TEST_F(InputTest, SdlEventsArriveInPixelsWithYUpAndTouchMouseEmulationIsDropped) {
    engine::SdlInputFeeder feeder;
    // The first pair is the window size in SDL's mouse units, the second the size in pixels. Mouse
    // coordinates are therefore doubled here.
    feeder.SetWindowSize(640, 360, 1280, 720);  // a 2x high-DPI window

    SDL_Event down{};
    down.type = SDL_MOUSEBUTTONDOWN;
    down.button.button = SDL_BUTTON_LEFT;
    down.button.x = 100;
    down.button.y = 60;
    EXPECT_TRUE(feeder.Feed(down));
    SDL_Event emulated = down;
    // SDL marks mouse events it makes from touches with this id. The right button is used so that
    // the event cannot hide behind the real left press.
    emulated.button.which = SDL_TOUCH_MOUSEID;
    emulated.button.button = SDL_BUTTON_RIGHT;
    feeder.Feed(emulated);
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = 1;
    // A flipped wheel reports its values negated, so y = 1 has to arrive as -1.
    wheel.wheel.direction = SDL_MOUSEWHEEL_FLIPPED;
    feeder.Feed(wheel);
    SDL_Event finger{};
    finger.type = SDL_FINGERDOWN;
    finger.tfinger.fingerId = 9;
    // SDL gives finger positions as fractions of the window, with y down: 0.25 * 1280 = 320 and (1
    // - 0.5) * 720 = 360.
    finger.tfinger.x = 0.25f;
    finger.tfinger.y = 0.5f;
    feeder.Feed(finger);
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.sym = SDLK_a;
    feeder.Feed(key);
    SDL_Event other{};
    other.type = SDL_WINDOWEVENT;
    // Feed returns false for an event that is not input, which tells the caller that it was not
    // used.
    EXPECT_FALSE(feeder.Feed(other));
    Frame();

    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    EXPECT_FALSE(Input::GetMouseButton(1)) << "SDL's mouse emulation of touches is not a mouse";
    EXPECT_EQ(Input::MouseScrollDelta(), glm::vec2(0, -1));
    ASSERT_EQ(Input::TouchCount(), 1);
    EXPECT_EQ(Input::GetTouch(0).position, glm::vec2(320, 360));
    EXPECT_TRUE(Input::GetKey(KeyCode::A));
    // The pointer: the mouse press at (200, 720 - 120), then the finger took over.
    EXPECT_EQ(Input::MousePosition(), glm::vec3(320, 360, 0));
}

TEST_F(InputTest, MousePositionIsScaledAndFlipped) {
    engine::SdlInputFeeder feeder;
    feeder.SetWindowSize(640, 360, 1280, 720);
    SDL_Event move{};
    move.type = SDL_MOUSEMOTION;
    move.motion.x = 100;
    move.motion.y = 60;
    feeder.Feed(move);
    Frame();
    // x is 100 * 2 = 200. y is doubled and then counted from the bottom edge: 720 - 60 * 2 = 600.
    EXPECT_EQ(Input::MousePosition(), glm::vec3(200, 600, 0));
}

}  // namespace
