// The on-screen joystick and hold buttons of the driving world, driven by fingers and the mouse
// through engine::Input, and by UI-only drivers through the event system.

#include <fstream>
#include <stdexcept>
#include <vector>

#include "engine/app/frame_composer.hpp"
#include "engine/io/image_codec.hpp"
#include "engine/ui/ui_theme.hpp"

#include "engine/input/input.hpp"
#include "engine/ui/fixed_joystick.hpp"
#include "engine/ui/hold_button.hpp"
#include "tests/engine/ui/ui_fixture.hpp"

namespace uitest {
namespace {

using engine::FixedJoystick;
using engine::HoldButton;
using engine::Input;
using Phase = engine::Touch::Phase;

// Fixture with a joystick in the lower left corner and two hold buttons to its right, none of them
// overlapping. Tests inject input, run Frame() and then read the controls, or drive them through
// Harness() without a frame.
class OnScreenControlsTest : public UiTest {
public:
    void SetUp() override {
        UiTest::SetUp();
        Input::Reset();
        // Has to match the 400 x 800 that UiTest::SetUp gives engine::Screen. With the canvas at
        // scale 1, a touch at (350, 50) is then also the canvas point (350, 50), the centre of the
        // gas button.
        Input::SetScreen(400, 800, 0);
        joystick = FixedJoystick::Create("Joystick", Root(), 200);
        Place(RectOf(*joystick), 0, 0, 200, 200);  // centre (100, 100), half size 100
        gas = HoldButton::Create("GasButton", Root(), "Gas");
        Place(RectOf(*gas), 300, 0, 100, 100);
        brake = HoldButton::Create("BrakeButton", Root(), "Brake");
        Place(RectOf(*brake), 300, 200, 100, 100);
        // Both buttons write to one journal, so a test can check the order of events across them
        // as well as their number. The handlers keep `this`, so the fixture must outlive every
        // event the buttons send.
        for (auto* button : {&gas, &brake}) {
            (*button)->OnDown().Subscribe([this, b = button->Get()] { journal.push_back(b->GameObject().Name() + " down"); });
            (*button)->OnUp().Subscribe([this, b = button->Get()] { journal.push_back(b->GameObject().Name() + " up"); });
        }
    }
    void TearDown() override {
        // Input is static and would carry fingers still down into the next test, so it is cleared
        // here as well as in SetUp.
        Input::Reset();
        UiTest::TearDown();
    }
    // One frame with the events injected since the last.
    void Frame() {
        // BeginFrame comes first so that Input holds the new events when Step lets the UI react to
        // them. The reverse also follows: what a control does during Step reaches Input only at
        // the next BeginFrame.
        Input::BeginFrame(1.0f / 60.0f);
        Harness().Step();
    }
    // Hands the event to Input and no more; a test has to call Frame() before it looks at a
    // control.
    void Touch(int finger, Phase phase, glm::vec2 at) { Input::InjectTouch(finger, phase, at); }

    engine::Ref<FixedJoystick> joystick;
    engine::Ref<HoldButton> gas, brake;
    std::vector<std::string> journal;
};

// Both events arrive in one frame, so the release has to wait for the following one. Handling both
// at once would leave IsHeld() false at each check, and game code that polls it would miss the
// tap.
TEST_F(OnScreenControlsTest, AFingerThatLiftsWithinTheFrameItWentDownInStillPressesTheButton) {
    // A quick tap, down and up before the next frame (common when frames are slow).
    Touch(1, Phase::Began, {350, 50});
    Touch(1, Phase::Ended, {350, 50});
    Frame();
    EXPECT_TRUE(gas->IsHeld()) << "held for the frame the finger went down in";
    Frame();
    EXPECT_FALSE(gas->IsHeld());
    EXPECT_EQ(journal, (std::vector<std::string>{"GasButton down", "GasButton up"}));
    Frame();
    // The finger that ended is no longer counted by the third frame.
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(OnScreenControlsTest, TheJoystickReadsTheFingerThatPressedItWithinItsBase) {
    Touch(1, Phase::Began, {150, 100});
    Frame();
    // The reading is the finger's offset from the centre over the half size: (150 - 100) / 100 =
    // 0.5.
    EXPECT_FLOAT_EQ(joystick->Horizontal(), 0.5f);
    EXPECT_FLOAT_EQ(joystick->Vertical(), 0.0f);
    Touch(1, Phase::Moved, {100, 40});
    Frame();
    EXPECT_FLOAT_EQ(joystick->Horizontal(), 0.0f);
    // (40 - 100) / 100 = -0.6, and the handle's offset is that reading times the half size, -60.
    EXPECT_FLOAT_EQ(joystick->Vertical(), -0.6f);
    EXPECT_NEAR(joystick->Handle()->AnchoredPosition().y, -60.0f, 1e-3f) << "the handle follows";
    // Dragged far out of the base: full deflection, same direction.
    Touch(1, Phase::Moved, {400, 100});
    Frame();
    // The raw offset is (400 - 100) / 100 = 3, cut to length 1.
    EXPECT_FLOAT_EQ(joystick->Horizontal(), 1.0f);
    // A second finger, even inside the base, does not move it.
    Touch(2, Phase::Began, {20, 100});
    Frame();
    // Finger 2 alone would read (20 - 100) / 100 = -0.8, so an unchanged 1 proves that finger 1
    // still owns the joystick.
    EXPECT_FLOAT_EQ(joystick->Horizontal(), 1.0f);
    Touch(1, Phase::Ended, {400, 100});
    Frame();
    EXPECT_FALSE(joystick->IsHeld());
    EXPECT_EQ(joystick->Direction(), glm::vec2(0.0f));
}

// Ownership is settled where a finger goes down. This one starts 50 units right of the base, and
// moving it to (100, 150), where an owning finger would read 0.5 vertically, comes too late.
TEST_F(OnScreenControlsTest, APressThatBeginsOutsideTheBaseNeverTakesTheJoystick) {
    Touch(1, Phase::Began, {250, 100});
    Frame();
    Touch(1, Phase::Moved, {100, 150});
    Frame();
    EXPECT_FALSE(joystick->IsHeld());
    EXPECT_EQ(joystick->Direction(), glm::vec2(0.0f));
    // A button drawn over the joystick takes presses there.
    auto cover = HoldButton::Create("Cover", Root(), "");
    Place(RectOf(*cover), 0, 0, 50, 50);
    // (20, 20) lies inside both the cover and the joystick's rect, so only the drawing order
    // decides which of them gets the press.
    Touch(3, Phase::Began, {20, 20});
    Frame();
    EXPECT_FALSE(joystick->IsHeld());
    EXPECT_TRUE(cover->IsHeld());
}

// Each row sets the joystick up, presses at a given deflection and compares the reading. The
// deflection (0.3, -0.4) has length 0.5, so a dead zone of 0.6 swallows it while one of 0.4 lets
// it through unscaled. Snapping turns an axis into -1, 0 or 1, and an axis that is small beside
// the other becomes 0: (0.1, 0.9) gives (0, 1).
TEST_F(OnScreenControlsTest, DeadZoneAxisOptionsAndSnappingShapeTheReading) {
    struct Case {
        const char* name;
        float deadZone;
        engine::AxisOptions axes;
        bool snapX, snapY;
        glm::vec2 deflection, expected;
    };
    const Case cases[] = {
        {"plain", 0, engine::AxisOptions::Both, false, false, {0.3f, -0.4f}, {0.3f, -0.4f}},
        {"inside the dead zone", 0.6f, engine::AxisOptions::Both, false, false, {0.3f, -0.4f}, {0, 0}},
        {"outside the dead zone", 0.4f, engine::AxisOptions::Both, false, false, {0.3f, -0.4f}, {0.3f, -0.4f}},
        {"horizontal only", 0, engine::AxisOptions::Horizontal, false, false, {0.3f, -0.4f}, {0.3f, 0}},
        {"vertical only", 0, engine::AxisOptions::Vertical, false, false, {0.3f, -0.4f}, {0, -0.4f}},
        {"snapped diagonal", 0, engine::AxisOptions::Both, true, true, {0.3f, -0.4f}, {1, -1}},
        {"snapped near the vertical", 0, engine::AxisOptions::Both, true, true, {0.1f, 0.9f}, {0, 1}},
        {"snapped near the horizontal", 0, engine::AxisOptions::Both, true, true, {-0.8f, 0.2f}, {-1, 0}},
        {"only x snapped", 0, engine::AxisOptions::Both, true, false, {0.1f, 0.9f}, {0, 0.9f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        joystick->SetDeadZone(c.deadZone);
        joystick->SetAxisOptions(c.axes);
        joystick->SetSnapX(c.snapX);
        joystick->SetSnapY(c.snapY);
        // Through a real finger, so the whole path is covered.
        Touch(1, Phase::Began, glm::vec2(100, 100) + c.deflection * 100.0f);
        Frame();
        EXPECT_NEAR(joystick->Horizontal(), c.expected.x, 1e-5f);
        EXPECT_NEAR(joystick->Vertical(), c.expected.y, 1e-5f);
        // The finger must lift before the next row, or its Began would not be a fresh press on a
        // free joystick.
        Touch(1, Phase::Ended, glm::vec2(100, 100));
        Frame();
    }
}

TEST_F(OnScreenControlsTest, TheMouseAndUiOnlyDriversWorkTheJoystickToo) {
    Input::InjectMouseButton(0, true, {100, 180});
    Frame();
    // The mouse goes through the same arithmetic as a finger: (180 - 100) / 100 = 0.8.
    EXPECT_FLOAT_EQ(joystick->Vertical(), 0.8f);
    Input::InjectMouseButton(0, false, {100, 180});
    Frame();
    EXPECT_FALSE(joystick->IsHeld());

    // A driver that feeds the event system only (tests, scripts).
    Harness().MoveTo({100, 100});
    Harness().Press();
    Harness().MoveTo({50, 100});
    // No Frame() is needed here, because the harness calls the event system directly and the
    // joystick answers within the call.
    EXPECT_FLOAT_EQ(joystick->Horizontal(), -0.5f);
    Harness().Release();
    EXPECT_FLOAT_EQ(joystick->Horizontal(), 0.0f);

    joystick->SetInput({0.0f, 2.0f});
    EXPECT_FLOAT_EQ(joystick->Vertical(), 1.0f) << "clamped to the unit circle";
    joystick->GameObject().SetActive(false);
    // The value set by SetInput has no finger behind it that could lift, so deactivation itself
    // has to zero the reading.
    EXPECT_FLOAT_EQ(joystick->Vertical(), 0.0f) << "hiding the joystick lets go";
}

TEST_F(OnScreenControlsTest, TwoFingersHoldTwoButtonsEachDownAndUpOnce) {
    Touch(1, Phase::Began, {350, 50});
    Frame();
    Touch(2, Phase::Began, {350, 250});
    Frame();
    EXPECT_TRUE(gas->IsHeld());
    EXPECT_TRUE(brake->IsHeld());
    // Sliding off a button keeps it held; a third finger on it changes nothing.
    Touch(1, Phase::Moved, {200, 400});
    Touch(3, Phase::Began, {360, 60});
    Frame();
    Touch(3, Phase::Ended, {360, 60});
    Frame();
    // Finger 3 pressed and left the gas button while finger 1 held it. Its release must not end
    // the hold, nor its press add a second "GasButton down" to the journal.
    EXPECT_TRUE(gas->IsHeld());
    Touch(1, Phase::Ended, {200, 400});
    Frame();
    EXPECT_FALSE(gas->IsHeld());
    // A cancelled touch counts as a release; otherwise the brake would stay held with no finger on
    // it.
    Touch(2, Phase::Canceled, {350, 250});
    Frame();
    EXPECT_EQ(journal, (std::vector<std::string>{"GasButton down", "BrakeButton down", "GasButton up", "BrakeButton up"}));
}

TEST_F(OnScreenControlsTest, HoldButtonsWorkByMouseEventsAndScriptAndLetGoWhenHidden) {
    Input::InjectMouseButton(0, true, {350, 50});
    Frame();
    Input::InjectMouseButton(0, false, {350, 50});
    Frame();
    Harness().MoveTo({350, 250});
    Harness().Press();
    EXPECT_TRUE(brake->IsHeld());
    Harness().Release();
    gas->SetHeld(true);
    // Setting the same state again is silent: the journal below has one "GasButton down" for the
    // two calls, and the matching "up" comes from hiding the button.
    gas->SetHeld(true);
    gas->GameObject().SetActive(false);
    EXPECT_FALSE(gas->IsHeld());
    EXPECT_EQ(journal, (std::vector<std::string>{"GasButton down", "GasButton up", "BrakeButton down", "BrakeButton up",
                                                 "GasButton down", "GasButton up"}));
    journal.clear();
    gas->GameObject().SetActive(true);
    gas->SetInteractable(false);
    Touch(1, Phase::Began, {350, 50});
    Frame();
    EXPECT_FALSE(gas->IsHeld()) << "a disabled pedal does nothing";
    EXPECT_TRUE(journal.empty());
}


TEST_F(OnScreenControlsTest, AJumpButtonPressesTheJumpInputButton) {
    auto jump = HoldButton::Create("JumpButton", Root(), "Jump");
    Place(RectOf(*jump), 300, 400, 100, 100);
    jump->SetInputButton("Jump");
    // An unknown name is refused with an exception, and the earlier binding to "Jump" survives, as
    // the presses below show.
    EXPECT_THROW(jump->SetInputButton("Fly"), std::invalid_argument);
    Touch(1, Phase::Began, {350, 450});
    Frame();
    // The button goes down during Step, after this frame's BeginFrame has run, so GetButtonDown
    // turns true one frame later.
    EXPECT_FALSE(Input::GetButtonDown("Jump")) << "input sees it from the next frame";
    Frame();
    EXPECT_TRUE(Input::GetButtonDown("Jump"));
    Touch(1, Phase::Ended, {350, 450});
    Frame();
    // The release has the same delay: the first frame lifts the button and the second lets Input
    // report it.
    Frame();
    EXPECT_TRUE(Input::GetButtonUp("Jump"));
}

// The controls as a driver sees them: joystick pushed up-right, gas held, over a dark scene.
TEST_F(OnScreenControlsTest, DrawsTheJoystickHandleWhereTheFingerIs) {
    // Declared outside the try block so that it outlives it. A machine that cannot create a
    // context skips the test instead of failing it.
    std::unique_ptr<engine::FrameComposer> composer;
    try {
        composer = engine::FrameComposer::Headless(400, 800);
    } catch (const std::runtime_error& error) {
        GTEST_SKIP() << "no headless OpenGL context: " << error.what();
    }
    auto background = engine::UiFactory::CreatePanel("Background", Root(), {0, 0}, engine::Color(0.1f, 0.12f, 0.1f, 1));
    RectOf(*background).Stretch();
    // Created last, the panel would otherwise be drawn over the controls.
    background->Transform().SetAsFirstSibling();
    Touch(1, Phase::Began, {100 + 60, 100 + 60});
    Touch(2, Phase::Began, {350, 50});
    Frame();
    // Stops here if the press did not register, since the pixel comparisons below depend on it.
    ASSERT_TRUE(gas->IsHeld());
    composer->Compose();
    auto pixels = composer->ReadPixels();
    auto png = engine::EncodePng(pixels.data(), 400, 800, 4);
    std::string path = std::string(VELLACOR_BINARY_DIR) + "/on_screen_controls.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    auto brightness = [&](int x, int y) {
        // UI coordinates count y upwards while the pixel rows start at the top, so y = 0 reads row
        // 799. Each pixel takes 4 bytes, of which the first three are summed.
        const std::uint8_t* p = &pixels[std::size_t((800 - 1 - y) * 400 + x) * 4];
        return int(p[0]) + int(p[1]) + int(p[2]);
    };
    // The handle (0.42 of the base) sits 60 up and right of the centre: bright there, not at
    // the centre's opposite side.
    EXPECT_GT(brightness(160, 160), brightness(40, 40) + 60);
    // (40, 40) is about 85 units from the centre, inside the base's radius of 100 but clear of the
    // handle; (5, 400) touches no control.
    EXPECT_GT(brightness(40, 40), brightness(5, 400)) << "the base shows over the background";
    // Both points lie 10 units in from their button's lower-left corner, so the held state is what
    // differs between them.
    EXPECT_LT(brightness(310, 10), brightness(310, 210)) << "the held pedal shows pressed";
}

}  // namespace
}  // namespace uitest
