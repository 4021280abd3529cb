// The light switch, the door-lock blink, the trunk lids, the flash show and the horn panel.

#include <vector>

#include "engine/core/transform.hpp"
#include "game/world/door_lock.hpp"
#include "game/world/flash_effect.hpp"
#include "game/world/horn_opener.hpp"
#include "game/world/light_manager.hpp"
#include "game/world/trunk_controller.hpp"
#include "tests/game/world/world_fixture.hpp"

namespace {
using game::LightManager;
using State = game::LightManager::LightState;

// Each test builds its objects, assigns the component's public fields and only then calls
// Frames(), so that the component's start sees them complete. From there a test raises a button's
// OnClick or calls the method directly, and reads back active flags, rotations and the component's
// own state. Checks straight after a call, with no frame between, pin down what must change at
// once; checks after Frames() or Seconds() cover what runs over time.
class LampsTest : public worldtest::WorldTest {};

// Degrees between two rotations (through the sine, which stays precise near zero).
float AngleBetween(const glm::quat& a, const glm::quat& b) {
    // The relative rotation has vector length sin(angle/2) and w equal to cos(angle/2), so
    // doubling their atan2 gives the angle. For 70 degrees that is twice atan2(sin 35, cos 35).
    // The absolute value of w is needed because q and -q are the same rotation; without it, equal
    // rotations of opposite sign would read as 360 degrees instead of 0.
    glm::quat d = glm::inverse(a) * b;
    return glm::degrees(2.0f * std::atan2(glm::length(glm::vec3(d.x, d.y, d.z)), std::abs(d.w)));
}

TEST_F(LampsTest, LightSwitchCyclesOffSpecificAllAndShowsTheNextStepsButton) {
    auto head = Lamp("Head"), tail = Lamp("Tail"), fog = Lamp("Fog");
    auto lights = engine::GameObject::Create("Lights")->AddComponent<LightManager>();
    lights->lightCubes = {head, tail};
    lights->specificLightCubes = {fog};
    lights->lightOffButton = MakeButton("LightOffButton");
    lights->lightOnButton = MakeButton("LightOnButton");
    Frames();
    EXPECT_FALSE(lights->lightOffButton->GameObject().ActiveSelf());
    EXPECT_FALSE(lights->lightOnButton->GameObject().ActiveSelf());
    // The buttons stay hidden after start until this call. What it shows first, the off button,
    // differs from what the third step of the table leaves, so it is checked apart from the table.
    lights->ShowLightButtons(true);
    EXPECT_TRUE(lights->lightOffButton->GameObject().ActiveSelf());
    EXPECT_FALSE(lights->lightOnButton->GameObject().ActiveSelf());

    struct Step {
        State state;
        bool head, fog, offButton, onButton;
    };
    // The specific lamp is not among lightCubes, so it stays lit after SpecificOn.
    const Step steps[] = {{State::SpecificOn, false, true, true, false},
                          {State::AllOn, true, true, true, false},
                          {State::Off, false, true, false, true}};
    // The table is one full cycle and its order matters, since each row starts from the state the
    // row before left. The on button is hidden during the first two clicks; Raise() still reaches
    // its handler.
    for (const auto& step : steps) {
        lights->lightOnButton->OnClick().Raise();  // either button toggles
        EXPECT_EQ(lights->currentLightState, step.state);
        EXPECT_EQ(head->ActiveSelf(), step.head);
        EXPECT_EQ(tail->ActiveSelf(), step.head);
        EXPECT_EQ(fog->ActiveSelf(), step.fog);
        EXPECT_EQ(lights->lightOffButton->GameObject().ActiveSelf(), step.offButton);
        EXPECT_EQ(lights->lightOnButton->GameObject().ActiveSelf(), step.onButton);
    }
}

// With no lamps and no buttons assigned the state must still advance. Four toggles go SpecificOn,
// AllOn, Off and SpecificOn again, one step past a full cycle, which also proves the wrap.
TEST_F(LampsTest, LightSwitchWithEmptyListsShowsNothing) {
    auto lights = engine::GameObject::Create("Lights")->AddComponent<LightManager>();
    Frames();
    for (int i = 0; i < 4; ++i) lights->ToggleLights();
    EXPECT_EQ(lights->currentLightState, State::SpecificOn);
}

TEST_F(LampsTest, DoorLockDoubleBlinkTakesOnePointTwoSeconds) {
    auto left = Lamp("L"), right = Lamp("R");
    auto lock = engine::GameObject::Create("Lock")->AddComponent<game::DoorLock>();
    lock->lightCubes = {left, right};
    Frames();
    // The lock flag flips within the call, while the blink is left to a routine that needs frames
    // to advance.
    lock->ToggleLightsTwice();
    EXPECT_TRUE(lock->isLocked);
    // Sample at the middle of each 0.3 s half period: on, off, on, off, and then nothing more.
    const bool expected[] = {true, false, true, false};
    // This offset puts the samples at 0.15, 0.45, 0.75 and 1.05 s, each 0.15 s away from a switch,
    // so a frame of timing error cannot change the result.
    Seconds(0.15);
    for (bool lit : expected) {
        EXPECT_EQ(left->ActiveSelf(), lit);
        EXPECT_EQ(right->ActiveSelf(), lit);
        Seconds(0.3);
    }
    // 1.35 s: the run ended at 1.2 s.
    EXPECT_EQ(engine::RoutineScheduler::Count(), 0u);
    EXPECT_FALSE(left->ActiveSelf());
}

// A second press does not cancel the first blink: both routines run side by side on the same lamp.
// One blink lasts 0.6 s, so the run begun at 0 s is still alive, in its dark half, when the next
// starts at 0.45 s and lights the lamp again.
TEST_F(LampsTest, DoorLockRunsOverlap) {
    auto lamp = Lamp("L");
    auto lock = engine::GameObject::Create("Lock")->AddComponent<game::DoorLock>();
    lock->lightCubes = {lamp};
    Frames();
    lock->ToggleLightsOnce();
    Seconds(0.45);  // first run is dark now
    lock->ToggleLightsOnce();
    EXPECT_TRUE(lamp->ActiveSelf());
    EXPECT_EQ(engine::RoutineScheduler::Count(), 2u);
    // This reaches 1.05 s, where the second run ends; the first ended at 0.6 s.
    Seconds(0.6);
    EXPECT_EQ(engine::RoutineScheduler::Count(), 0u);
    EXPECT_FALSE(lock->isLocked);  // toggled twice
}

struct TrunkFixture {
    engine::Ref<game::TrunkController> trunks;
    engine::Ref<engine::Transform> lid1, lid2;
};

// Returns before any frame has run, so the caller must call Frames() before it presses the button
// or reads a lid. The lids are children of the car, which is why the tests compare local
// rotations.
TrunkFixture MakeTrunks(worldtest::WorldTest& test) {
    TrunkFixture f;
    auto car = engine::GameObject::Create("Car");
    f.lid1 = RefTo(engine::GameObject::Create("Trunk1", car)->Transform());
    f.lid2 = RefTo(engine::GameObject::Create("Trunk2", car)->Transform());
    f.lid1->SetLocalEulerAngles({-30, 0, 0});  // taken back to closed at start
    f.trunks = car->AddComponent<game::TrunkController>();
    f.trunks->trunk1 = f.lid1;
    f.trunks->trunk2 = f.lid2;
    f.trunks->trunkButton = test.MakeButton("TrunkButton");
    return f;
}

TEST_F(LampsTest, TrunkOpensExponentiallyAndAQuickSecondPressSendsItBack) {
    auto f = MakeTrunks(*this);
    Frames();
    const glm::quat closed(1, 0, 0, 0);
    EXPECT_LT(AngleBetween(f.lid1->LocalRotation(), closed), 1e-3f);
    f.trunks->trunkButton->OnClick().Raise();
    EXPECT_TRUE(f.trunks->areTrunksOpen);
    Frames();
    // One frame is a normalised lerp 1/30 of the way (frame time x speed 2).
    const float t = 1.0f / 30.0f, half = glm::radians(35.0f);
    // Lerping from the identity towards 70 degrees gives the vector part t·sin 35 and w = 1 - t +
    // t·cos 35. Normalising scales both alike and drops out of the ratio. The result is about 2.20
    // degrees, not the 2.33 that a thirtieth of 70 would give.
    const float expected = glm::degrees(2 * std::atan2(t * std::sin(half), 1 - t + t * std::cos(half)));
    EXPECT_NEAR(AngleBetween(f.lid1->LocalRotation(), closed), expected, 1e-3f);
    f.trunks->trunkButton->OnClick().Raise();
    EXPECT_FALSE(f.trunks->areTrunksOpen);
    Seconds(5);
    EXPECT_LT(AngleBetween(f.lid1->LocalRotation(), closed), 0.01f);
    EXPECT_LT(AngleBetween(f.lid2->LocalRotation(), closed), 0.01f);

    f.trunks->ToggleTrunks();
    // Each frame leaves about 29/30 of the remaining angle, so after 300 frames some 0.00004 of it
    // is left: around 0.003 degrees of 70 or 80, well inside the tolerance.
    Seconds(5);
    EXPECT_NEAR(AngleBetween(f.lid1->LocalRotation(), engine::EulerToQuaternion({-70, 0, 0})), 0, 0.05f);
    EXPECT_NEAR(AngleBetween(f.lid2->LocalRotation(), engine::EulerToQuaternion({-80, 0, 0})), 0, 0.05f);
}

TEST_F(LampsTest, FlashShowLightsExactlyOneLampAtATimeAndStopsDark) {
    std::vector<engine::Ref<engine::GameObject>> cubes = {Lamp("A"), Lamp("B"), Lamp("C")};
    // Lit beforehand, so that the zero count after Frames() proves that start darkens them.
    for (auto& cube : cubes) cube->SetActive(true);
    auto flash = engine::GameObject::Create("Flash")->AddComponent<game::FlashEffect>();
    flash->cubes = cubes;
    flash->flashButton = MakeButton("FlashButton");
    Frames();
    // Counts lit lamps instead of naming one, so the test does not depend on which lamp a flash
    // picks.
    auto lit = [&] {
        int count = 0;
        for (auto& cube : cubes) count += cube->ActiveSelf() ? 1 : 0;
        return count;
    };
    EXPECT_EQ(lit(), 0);
    flash->flashButton->OnClick().Raise();
    EXPECT_EQ(lit(), 1);
    Seconds(0.2);  // within the 0.3 s dark interval
    EXPECT_EQ(lit(), 0);
    // Now 0.45 s after the click: the first flash and the dark interval have both passed.
    Seconds(0.25);  // next flash
    EXPECT_EQ(lit(), 1);
    flash->ToggleFlashing();
    EXPECT_FALSE(flash->isFlashing);
    EXPECT_EQ(lit(), 0);
    // Longer than several flash cycles, so a routine that survived the stop would have had time to
    // light a lamp again.
    Seconds(1);
    EXPECT_EQ(lit(), 0);
}

TEST_F(LampsTest, HornPanelStartsHiddenAndEveryClickFlipsIt) {
    auto panel = engine::GameObject::Create("HornPanel");
    auto opener = engine::GameObject::Create("Opener")->AddComponent<game::HornOpener>();
    opener->HornPanel = panel;
    opener->HornOpenButton = MakeButton("HornOpenButton");
    Frames();
    EXPECT_FALSE(panel->ActiveSelf());
    // Three clicks cover showing, hiding and showing again, and the flag must agree with the panel
    // after each.
    for (bool shown : {true, false, true}) {
        opener->HornOpenButton->OnClick().Raise();
        EXPECT_EQ(panel->ActiveSelf(), shown);
        EXPECT_EQ(opener->isHornVisible, shown);
    }
}

}  // namespace
