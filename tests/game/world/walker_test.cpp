// The walking character on a real character controller: the walking threshold, the unnormalised
// move, footsteps, jumping only from the ground, and the missing-part messages.

#include "engine/audio/audio_synth.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/character_controller.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/ui/ui_factory.hpp"
#include "game/world/animator.hpp"
#include "game/world/player_controller.hpp"
#include "game/world/step_sound.hpp"
#include "tests/game/world/world_fixture.hpp"

namespace {

// Walks a character over a flat box of ground and checks its position, step timer, jump speed and
// log. SetUp lays the ground, and each test that needs a walker calls MakeWalker, which also runs
// half a second so that it has landed before any input. Tests then set the joystick or inject a
// key and advance whole frames of 1/60 s, so the distances and times can be worked out by hand.
// The last test uses a rigid body instead of the walker.
class WalkerTest : public worldtest::WorldTest {
public:
    void SetUp() override {
        WorldTest::SetUp();
        auto ground = engine::GameObject::Create("Ground");
        ground->Transform().SetPosition({0, -1, 0});
        // Centred at y -1 and 2 high, the box has its top at y 0.
        ground->AddComponent<engine::BoxCollider>()->SetSize({200, 2, 200});
    }
    // The walker standing on the ground, settled.
    void MakeWalker(bool withSound = true) {
        canvas = engine::UiFactory::CreateCanvas("Canvas");
        auto base = engine::UiFactory::CreateRect("Joystick", canvas->GameObject(), {200, 200});
        joystick = base->GameObject().AddComponent<engine::FixedJoystick>();
        player = engine::GameObject::Create("Player");
        player->Transform().SetPosition({0, 0.1f, 0});
        auto capsule = player->AddComponent<engine::CharacterController>();
        capsule->SetHeight(1.8f);
        capsule->SetRadius(0.35f);
        // Half the height of 1.8 puts the capsule's bottom at the object's origin, so At().y is
        // the height of the feet.
        capsule->SetCenter({0, 0.9f, 0});
        animator = player->AddComponent<game::Animator>();
        walker = player->AddComponent<game::PlayerController>();
        walker->joystick = joystick;
        // Leaves the joystick as the only source of movement; the jump key still works.
        walker->useKeyboardAxes = false;
        if (withSound) {
            walker->audioSource = player->AddComponent<engine::AudioSource>();
            walker->stepSounds = {engine::AudioSynth::ToClip("Step", engine::AudioSynth::Tone(90, 0.1f))};
        }
        Seconds(0.5);
    }
    glm::vec3 At() const { return player->Transform().Position(); }

    engine::Ref<engine::FixedJoystick> joystick;
    engine::Ref<engine::GameObject> player;
    engine::Ref<game::Animator> animator;
    engine::Ref<game::PlayerController> walker;
};

TEST_F(WalkerTest, ASmallDeflectionMovesWithoutWalkingAndResetsTheFootstepTimer) {
    MakeWalker();
    ASSERT_TRUE(walker->isGrounded);
    joystick->SetInput({0, 1});
    Seconds(0.3);
    EXPECT_TRUE(animator->GetBool("IsWalking"));
    // No step has played yet: the timer is still below the 0.5 s step interval and equals the time
    // walked.
    EXPECT_NEAR(walker->stepTimer, 0.3f, 0.02f);
    // 0.07 x 0.07: length 0.099, below the threshold.
    joystick->SetInput({0.07f, 0.07f});
    glm::vec3 before = At();
    Frames(30);
    EXPECT_FALSE(animator->GetBool("IsWalking"));
    // Exactly zero, so the timer was reset and not merely paused at 0.3.
    EXPECT_EQ(walker->stepTimer, 0.0f);
    glm::vec3 moved = At() - before;
    // 30 frames are 0.5 s, so each axis moves 0.07 x 5 x 0.5 = 0.175.
    EXPECT_NEAR(moved.x, 0.07f * 5 * 0.5f, 0.01f);
    EXPECT_NEAR(moved.z, 0.07f * 5 * 0.5f, 0.01f);
}

TEST_F(WalkerTest, TheMoveIsNotNormalisedAndFollowsTheBodysAxes) {
    MakeWalker();
    player->Transform().SetEulerAngles({0, 90, 0});  // forward is +x, right is -z
    joystick->SetInput({0.6f, 0.6f});  // length 0.85, as the joystick reads it
    glm::vec3 before = At();
    Seconds(1);
    glm::vec3 moved = At() - before;
    // 0.6 x 5 gives 3 units in the second. A normalised move would give about 3.5 on each axis,
    // well outside the tolerance.
    EXPECT_NEAR(moved.x, 0.6f * 5, 0.1f);
    EXPECT_NEAR(moved.z, -0.6f * 5, 0.1f);
    EXPECT_NEAR(moved.y, 0, 0.02f);
}

TEST_F(WalkerTest, FootstepsComeEveryStepInterval) {
    MakeWalker();
    joystick->SetInput({0, 1});
    Seconds(0.45);
    EXPECT_NEAR(walker->stepTimer, 0.45f, 0.02f);
    Seconds(0.1);  // crossed 0.5 s: a step played, the timer restarted
    EXPECT_LT(walker->stepTimer, 0.1f);
}

TEST_F(WalkerTest, JumpOnlyFromTheGroundAndHoldingDoesNotRepeat) {
    MakeWalker();
    engine::Input::InjectKey(engine::KeyCode::Space, true);
    Frames();
    float peakSpeed = walker->velocity.y;
    // The take-off speed for a 1.5 high jump is about 5.42, and the same frame already subtracts
    // one frame of gravity, 0.16, leaving about 5.26.
    EXPECT_NEAR(peakSpeed, std::sqrt(1.5f * 2 * 9.81f) - 9.81f / 60, 0.01f);
    float highest = 0;
    // 90 frames are 1.5 s and the flight lasts about 1.1 s, so there is time after landing for a
    // held key to jump again if it could.
    for (int i = 0; i < 90; ++i) {  // holding the key through the whole jump (1.1 s)
        Frames();
        highest = std::max(highest, At().y);
    }
    EXPECT_NEAR(highest, 0.1f + 1.5f, 0.2f);
    EXPECT_TRUE(walker->isGrounded);
    EXPECT_LT(At().y, 0.2f);  // back down, no second jump
    // The frame with the key up is needed for the next press to count as new.
    engine::Input::InjectKey(engine::KeyCode::Space, false);
    Frames();
    // A second jump from the ground, then a press in mid-air that does nothing.
    engine::Input::InjectKey(engine::KeyCode::Space, true);
    Frames();
    engine::Input::InjectKey(engine::KeyCode::Space, false);
    Frames(10);
    engine::Input::InjectKey(engine::KeyCode::Space, true);
    Frames();
    ASSERT_FALSE(walker->isGrounded);
    // Eleven frames of gravity have taken about 1.8 off the speed. A jump in mid-air would have
    // set it back to peakSpeed.
    EXPECT_LT(walker->velocity.y, peakSpeed - 0.1f);
}

TEST_F(WalkerTest, WithoutAnAudioSourceItSaysSoOnceAndWalksSilently) {
    // Capturing starts before the walker is made, so a message logged as it starts is included.
    engine::LogCapture log;
    MakeWalker(false);
    joystick->SetInput({0, 1});
    // Long enough to pass the step interval twice, yet the list below holds a single message.
    Seconds(1.2);
    EXPECT_EQ(log.Texts(engine::LogLevel::Error),
              std::vector<std::string>{"AudioSource eksik! Adım seslerini çalmak için bir AudioSource ekleyin."});
    EXPECT_GT(At().z, 4.0f);
}

TEST_F(WalkerTest, WithAnEmptyFootstepListWalkingIsSilentAndNothingIsLogged) {
    engine::LogCapture log;
    MakeWalker();
    // The source is still there, so only the empty list can keep the steps silent.
    walker->stepSounds.clear();
    joystick->SetInput({0, 1});
    Seconds(1.2);
    EXPECT_EQ(log.Entries().size(), 0u);
}

TEST_F(WalkerTest, StepSoundCountsOnlyWhileTheBodyMovesFasterThanTheThreshold) {
    {
        // The inner scope limits this capture to the object without a body.
        engine::LogCapture log;
        engine::GameObject::Create("Loose")->AddComponent<game::StepSound>();
        Frames();
        EXPECT_EQ(log.Texts(engine::LogLevel::Error), std::vector<std::string>{"Rigidbody eksik! Karaktere bir Rigidbody ekleyin."});
    }
    auto ball = engine::GameObject::Create("Ball");
    ball->Transform().SetPosition({0, 0.5f, 0});
    auto body = ball->AddComponent<engine::Rigidbody>();
    // Keeps falling out of the body's speed, which should come from SetVelocity alone.
    body->SetUseGravity(false);
    ball->AddComponent<engine::BoxCollider>();
    auto steps = ball->AddComponent<game::StepSound>();
    steps->audioSource = ball->AddComponent<engine::AudioSource>();
    Frames();
    body->SetVelocity({0.05f, 0, 0});
    Seconds(0.3);
    // At 0.05 the body does move, but too slowly to count as stepping.
    EXPECT_EQ(steps->stepTimer, 0.0f);
    body->SetVelocity({3, 0, 0});
    Seconds(0.3);
    EXPECT_NEAR(steps->stepTimer, 0.3f, 0.03f);
}

}  // namespace
