// Getting in and out of cars, the engine's start and stop, the pedals' torques, the gears and
// the idle sound, on cars built by the CarFactory (the wheel colliders report the torques the
// car put on them).

#include <deque>

#include "engine/audio/audio_synth.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"
#include "game/world/car_factory.hpp"
#include "game/world/car_interaction.hpp"
#include "game/world/car_sound_manager.hpp"
#include "game/world/engine_controller.hpp"
#include "game/world/light_manager.hpp"
#include "tests/game/world/world_fixture.hpp"

namespace {
using Gear = game::CarController::Gear;

// Drives the car rules end to end: a walker comes near a car, enters it, starts the engine, picks
// a gear and holds pedals, and the tests read what reaches the wheels. SetUp builds the ground,
// controls and rule components, which share the same button objects; each test then adds cars and
// runs a frame before it uses them. The interaction decides which car is current, the engine
// controller lets that car move, and the car's controller turns gear and pedals into torques.
// Cars, cameras and controllers are held in parallel lists, so one index has to mean the same car
// in all of them.
class DrivingTest : public worldtest::WorldTest {
public:
    void SetUp() override {
        // The base fixture has to be set up before any object is created here.
        WorldTest::SetUp();
        auto ground = engine::GameObject::Create("Ground");
        // The box is 2 high and centred at -1, so its top lies at height 0, where the cars are
        // placed.
        ground->Transform().SetPosition({0, -1, 0});
        ground->AddComponent<engine::BoxCollider>()->SetSize({400, 2, 400});
        // Pedals and steering are hold buttons, read for as long as they are down. Gears, start,
        // stop, enter and exit are ordinary buttons that act once per click.
        controls.gasButton = Hold("GasButton");
        controls.brakeButton = Hold("BrakeButton");
        controls.turnLeftButton = Hold("LeftButton");
        controls.turnRightButton = Hold("RightButton");
        controls.shiftToDriveButton = MakeButton("Dbutton");
        controls.shiftToReverseButton = MakeButton("Rbutton");
        player = engine::GameObject::Create("Player");
        player->Transform().SetPosition({100, 0, 100});  // away from every car
        playerCamera = engine::GameObject::Create("PlayerCamera", player);
        joystick = engine::GameObject::Create("Joystick");
        rules = engine::GameObject::Create("Rules");
        engineController = rules->AddComponent<game::EngineController>();
        engineController->startButton = MakeButton("StartButton");
        engineController->stopButton = MakeButton("StopButton");
        engineController->engineSound = rules->AddComponent<engine::AudioSource>();
        // The starter sound lasts 2 seconds, long enough for a test to press start again while it
        // still plays.
        engineController->engineSound->SetClip(engine::AudioSynth::ToClip("Start", engine::AudioSynth::Tone(80, 2.0f)));
        interaction = rules->AddComponent<game::CarInteraction>();
        interaction->player = player;
        interaction->playerCamera = playerCamera;
        interaction->driveButton = MakeButton("DriveButton");
        interaction->exitCarButton = MakeButton("ExitCarButton");
        interaction->engineController = engineController;
        // These are the same objects the cars get through the controls, so what the interaction
        // hides or shows is what the car's controller works with too.
        interaction->gasButton = RefTo(controls.gasButton->GameObject());
        interaction->brakeButton = RefTo(controls.brakeButton->GameObject());
        interaction->leftButton = RefTo(controls.turnLeftButton->GameObject());
        interaction->rightButton = RefTo(controls.turnRightButton->GameObject());
        interaction->Dbutton = RefTo(controls.shiftToDriveButton->GameObject());
        interaction->Rbutton = RefTo(controls.shiftToReverseButton->GameObject());
        interaction->joystick = joystick;
        interaction->uipanel = engine::GameObject::Create("UiPanel");
        interaction->startStopCanvas = engine::GameObject::Create("StartStopCanvas");
        interaction->lightControlUI = engine::GameObject::Create("LightControlUI");
    }

    engine::Ref<engine::HoldButton> Hold(const std::string& name) {
        // The canvas is created on first use and then shared by the later hold buttons.
        if (!canvas) canvas = engine::UiFactory::CreateCanvas("Canvas");
        auto rect = engine::UiFactory::CreateRect(name, canvas->GameObject());
        return rect->GameObject().AddComponent<engine::HoldButton>();
    }

    // A car at `at` turned `yaw`, added to the parallel lists.
    game::BuiltCar& AddCar(glm::vec3 at, float yaw = 0) {
        game::CarShape shape;
        shape.name = "Car" + std::to_string(cars.size());
        // Every car gets the same controls, so a pedal is not tied to one car. Which car answers
        // depends on the one that was entered.
        cars.push_back(game::CarFactory::Build(shape, at, yaw, materials, controls));
        auto& car = cars.back();
        // The three lists must grow together and in the same order, because currentCarIndex is
        // used for all of them.
        interaction->cars.push_back(car.root);
        interaction->carCams.push_back(car.camera);
        engineController->carControllers.push_back(car.controller);
        // There is one light manager reference for all cars, so after several calls it points to
        // the lights of the car added last.
        interaction->lightManager = car.lights;
        return car;
    }
    // Puts the walker at the given point and enters through the drive button. The point must be
    // within reach of a car, less than 5 away, or the button never shows. A failed assertion here
    // leaves only this helper, and the calling test runs on.
    void Enter(glm::vec3 near) {
        player->Transform().SetPosition(near);
        // The distance is checked as frames run, so the button can't appear before this one.
        Frames();
        ASSERT_TRUE(interaction->driveButton->GameObject().ActiveSelf());
        interaction->driveButton->OnClick().Raise();
        Frames();
    }
    // A null reference counts as not shown. Only the object's own switch is read, so a hidden
    // parent would not be noticed.
    static bool Shown(const engine::Ref<engine::GameObject>& object) { return object && object->ActiveSelf(); }
    template <class C>
    static bool Shown(const engine::Ref<C>& component) { return component && component->GameObject().ActiveSelf(); }

    game::CarControls controls;
    game::WorldMaterials materials;
    std::deque<game::BuiltCar> cars;  // references stay valid as cars are added
    engine::Ref<engine::GameObject> player, playerCamera, joystick, rules;
    engine::Ref<game::EngineController> engineController;
    engine::Ref<game::CarInteraction> interaction;
};

TEST_F(DrivingTest, EnteringShowsTheDrivingControlsAndHidesTheWalker) {
    auto& car = AddCar({0, 0, 0});
    // The first frame starts the components, and that is when the driving controls are hidden.
    Frames();
    // At start only the walking controls show.
    EXPECT_FALSE(Shown(interaction->driveButton));
    EXPECT_FALSE(Shown(interaction->uipanel));
    EXPECT_FALSE(Shown(controls.gasButton));
    EXPECT_FALSE(Shown(engineController->startButton));
    player->Transform().SetPosition({0, 0, 6});  // 6 > 5: not yet
    Frames();
    EXPECT_FALSE(Shown(interaction->driveButton));
    Enter({0, 0, 4.5f});

    EXPECT_TRUE(interaction->isInCar);
    EXPECT_FALSE(Shown(player));
    EXPECT_FALSE(Shown(playerCamera));
    EXPECT_FALSE(Shown(joystick));
    EXPECT_TRUE(Shown(car.camera));
    // The index counts from 0 in the order the cars were added.
    EXPECT_EQ(engineController->currentCarIndex, 0);
    EXPECT_TRUE(car.controller->isActiveCar);
    EXPECT_TRUE(Shown(interaction->exitCarButton));
    EXPECT_FALSE(Shown(interaction->driveButton));
    EXPECT_TRUE(Shown(interaction->uipanel));
    EXPECT_TRUE(Shown(interaction->startStopCanvas));
    EXPECT_TRUE(Shown(interaction->lightControlUI));
    // The car shows its pedals, steering and both gears (Neutral). Engine off: start shows.
    EXPECT_TRUE(Shown(controls.gasButton));
    EXPECT_TRUE(Shown(controls.brakeButton));
    EXPECT_TRUE(Shown(controls.turnLeftButton));
    EXPECT_TRUE(Shown(controls.turnRightButton));
    EXPECT_TRUE(Shown(controls.shiftToDriveButton));
    EXPECT_TRUE(Shown(controls.shiftToReverseButton));
    EXPECT_TRUE(Shown(engineController->startButton));
    EXPECT_FALSE(Shown(engineController->stopButton));
    // A car that was never driven is in Neutral, which is why both gear buttons are offered.
    EXPECT_EQ(car.controller->currentGear, Gear::Neutral);
}

// Both cars are about 2.2 from the walker, at equal distance. The tie goes to the one later in the
// list, not to the first one found.
TEST_F(DrivingTest, WithTwoCarsInReachTheLaterOneIsEntered) {
    AddCar({-2, 0, 0});
    AddCar({2, 0, 0});
    Frames();
    Enter({0, 0, 1});
    EXPECT_EQ(engineController->currentCarIndex, 1);
    EXPECT_TRUE(Shown(cars[1].camera));
    EXPECT_FALSE(Shown(cars[0].camera));
}

TEST_F(DrivingTest, LeavingPutsTheWalkerBesideTheCarAndKeepsTheEngineAndTheActiveFlag) {
    auto& car = AddCar({10, 0, 10}, 90);  // right is -z, forward is +x
    Frames();
    Enter({10, 0, 7});
    engineController->startButton->OnClick().Raise();
    ASSERT_TRUE(engineController->isEngineRunning);
    // The gear is changed before leaving so that the end of the test can tell a kept gear from a
    // fresh Neutral.
    car.controller->ShiftToDrive();
    Frames();
    // Position and directions are read before the exit, as the walker's place is worked out from
    // the car at that moment.
    glm::vec3 carAt = car.root->Transform().Position();
    glm::vec3 right = car.root->Transform().Right(), forward = car.root->Transform().Forward();
    interaction->exitCarButton->OnClick().Raise();
    EXPECT_FALSE(interaction->isInCar);
    EXPECT_EQ(interaction->currentCarIndex, -1);
    // The walker is put 1.5 to the right and 0.7 ahead, in the car's own directions. For this car,
    // turned 90 degrees at (10, 0, 10), that is about x 10.7 and z 8.5.
    EXPECT_NEAR(glm::distance(player->Transform().Position(), carAt + 1.5f * right + 0.7f * forward), 0, 1e-4f);
    EXPECT_TRUE(Shown(player));
    EXPECT_TRUE(Shown(playerCamera));
    EXPECT_TRUE(Shown(joystick));
    EXPECT_FALSE(Shown(car.camera));
    // The controller is switched off, so pedals no longer reach this car, yet the flags checked
    // below stay set. Enabled and isActiveCar therefore answer different questions.
    EXPECT_FALSE(car.controller->Enabled());
    for (const auto* hidden : {&interaction->gasButton, &interaction->brakeButton, &interaction->leftButton, &interaction->rightButton,
                               &interaction->Dbutton, &interaction->Rbutton, &interaction->uipanel, &interaction->startStopCanvas,
                               &interaction->lightControlUI})
        EXPECT_FALSE(Shown(*hidden));
    EXPECT_FALSE(Shown(interaction->exitCarButton));
    EXPECT_TRUE(engineController->isEngineRunning);
    EXPECT_TRUE(car.controller->isActiveCar);
    EXPECT_TRUE(car.controller->carMove);
    // The gear survives leaving and coming back.
    Enter(player->Transform().Position());
    EXPECT_EQ(car.controller->currentGear, Gear::Drive);
}

// Whether the engine runs is stored once in the engine controller, while carMove is stored in each
// car. Changing cars with the engine on makes the two disagree.
TEST_F(DrivingTest, TheEngineFlagBelongsToTheSceneNotToTheCar) {
    auto& first = AddCar({0, 0, 0});
    auto& second = AddCar({40, 0, 0});
    Frames();
    Enter({0, 0, 3});
    // StartEngine lets only the current car move, which at this point is the first one.
    engineController->StartEngine();
    interaction->ExitCar();
    Enter({40, 0, 3});
    EXPECT_EQ(engineController->currentCarIndex, 1);
    // The second car shows the stop button, as if its own engine had been started.
    EXPECT_TRUE(Shown(engineController->stopButton));
    EXPECT_FALSE(Shown(engineController->startButton));
    EXPECT_FALSE(first.controller->isActiveCar);
    // Gas in Drive does nothing: this car's carMove was never set.
    second.controller->ShiftToDrive();
    controls.gasButton->SetHeld(true);
    Seconds(1);
    EXPECT_FALSE(second.controller->carMove);
    // A small tolerance is left for the car settling on its springs, while the torque on the wheel
    // must be exactly zero.
    EXPECT_NEAR(second.controller->ForwardSpeed(), 0, 0.05f);
    EXPECT_EQ(second.controller->frontLeftWheelCollider->MotorTorque(), 0.0f);
    // Stopping and starting again sets carMove for the car that is current now. Gas is still held
    // and the gear is still Drive, so the car pulls away without more input.
    engineController->StopEngine();
    engineController->StartEngine();
    Seconds(1);
    EXPECT_GT(second.controller->ForwardSpeed(), 0.5f);
}

// One row of the torque table: the gear and pedals put in, and the motor and brake torques
// expected out. A negative motor torque drives backward.
struct PedalCase {
    const char* name;
    Gear gear;
    bool gas, brake;
    float motor, brakeTorque;
};

// The brake pedal comes before gas, and gas before rolling free. With no pedal, or with gas in
// Neutral, the car still brakes at 1000; the brake pedal gives 3000 and cuts the motor even while
// gas is held.
TEST_F(DrivingTest, PedalsAndGearsGiveTheWheelsTheirTorques) {
    auto& car = AddCar({0, 0, 0});
    Frames();
    Enter({0, 0, 3});
    engineController->StartEngine();
    const PedalCase cases[] = {
        {"no pedal", Gear::Drive, false, false, 0, 1000},
        {"gas in Neutral brakes gently", Gear::Neutral, true, false, 0, 1000},
        {"gas in Drive drives forward", Gear::Drive, true, false, 2000, 0},
        {"gas in Reverse drives backward", Gear::Reverse, true, false, -2000, 0},
        {"brake and gas brake hard", Gear::Drive, true, true, 0, 3000},
        {"brake alone", Gear::Reverse, false, true, 0, 3000},
    };
    for (const auto& c : cases) {
        // The gear is set directly, without the shift methods, so a row can follow any other row
        // and the gear buttons play no part.
        car.controller->currentGear = c.gear;
        controls.gasButton->SetHeld(c.gas);
        controls.brakeButton->SetHeld(c.brake);
        // Frames have to run before the checks, because the controller passes its torques on to
        // the wheel colliders as the game steps.
        Frames(2);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(car.controller->motorTorque, c.motor);
        EXPECT_EQ(car.controller->brakeTorque, c.brakeTorque);
        EXPECT_EQ(car.controller->frontLeftWheelCollider->MotorTorque(), c.motor);
        EXPECT_EQ(car.controller->frontRightWheelCollider->MotorTorque(), c.motor);
        EXPECT_EQ(car.controller->rearLeftWheelCollider->MotorTorque(), 0.0f);  // front-wheel drive
        EXPECT_EQ(car.controller->rearRightWheelCollider->BrakeTorque(), c.brakeTorque);
        // The brake light follows the pedal, not the torque: in the first row the wheels brake at
        // 1000 and the light stays off.
        EXPECT_EQ(car.controller->brakeLight->ActiveSelf(), c.brake);
    }
    controls.brakeButton->SetHeld(false);
    controls.turnLeftButton->SetHeld(true);
    Frames(2);
    // Left is negative. Both front wheels take the full 30 degrees within two frames, and they
    // return to 0 once no steering button is held.
    EXPECT_EQ(car.controller->frontLeftWheelCollider->SteerAngle(), -30.0f);
    EXPECT_EQ(car.controller->frontRightWheelCollider->SteerAngle(), -30.0f);
    EXPECT_EQ(car.controller->rearLeftWheelCollider->SteerAngle(), 0.0f);
    controls.turnLeftButton->SetHeld(false);
    controls.turnRightButton->SetHeld(true);
    Frames(2);
    EXPECT_EQ(car.controller->frontRightWheelCollider->SteerAngle(), 30.0f);
    controls.turnRightButton->SetHeld(false);
    Frames(2);
    EXPECT_EQ(car.controller->frontRightWheelCollider->SteerAngle(), 0.0f);
}

// Once a gear is chosen, only the button for the other gear stays visible, so the two swap on each
// click.
TEST_F(DrivingTest, GearButtonsSwapAndTheRunningLampsShowInDrive) {
    auto& car = AddCar({0, 0, 0});
    Frames();
    Enter({0, 0, 3});
    EXPECT_FALSE(car.controller->reverseLight->ActiveSelf());
    controls.shiftToDriveButton->OnClick().Raise();
    EXPECT_EQ(car.controller->currentGear, Gear::Drive);
    EXPECT_FALSE(Shown(controls.shiftToDriveButton));
    EXPECT_TRUE(Shown(controls.shiftToReverseButton));
    // The controller's reverseLight is on in Drive and off in Reverse, contrary to its name. The
    // lamps that show in Reverse are the car's reverseLights, checked at the end.
    EXPECT_TRUE(car.controller->reverseLight->ActiveSelf());
    controls.shiftToReverseButton->OnClick().Raise();
    EXPECT_EQ(car.controller->currentGear, Gear::Reverse);
    EXPECT_TRUE(Shown(controls.shiftToDriveButton));
    EXPECT_FALSE(Shown(controls.shiftToReverseButton));
    EXPECT_FALSE(car.controller->reverseLight->ActiveSelf());
    Frames();
    // The whole parent chain is checked here, since a lamp that is switched on under a hidden
    // parent would not be seen.
    for (const auto& lamp : car.reverseLights) EXPECT_TRUE(lamp->ActiveInHierarchy());
}

TEST_F(DrivingTest, StartTwicePlaysTheStarterOnceAndStopWithoutACarDoesNothing) {
    AddCar({0, 0, 0});
    Frames();
    // Nobody has entered a car, so there is no current index. Both calls must return without
    // touching the car lists or the engine flag.
    engineController->StopEngine();  // no current car
    engineController->StartEngine();
    EXPECT_FALSE(engineController->isEngineRunning);
    Enter({0, 0, 3});
    engineController->startButton->OnClick().Raise();
    EXPECT_TRUE(engineController->engineSound->IsPlaying());
    Seconds(0.5);
    engineController->StartEngine();
    // A restart would have set the time back to 0. After half a second of a 2 second clip it is
    // still above 0.4, so the second start was ignored.
    EXPECT_GT(engineController->engineSound->Time(), 0.4f);  // not restarted
    EXPECT_TRUE(Shown(engineController->stopButton));
    EXPECT_FALSE(Shown(engineController->startButton));
}

// StopEngine acts at once, with no frame after it: it clears carMove, the controller's torques and
// the body's speed, but does not write to the wheel colliders.
TEST_F(DrivingTest, StoppingTheEngineStopsTheCarOnceAndLeavesTheWheelsAsTheyWere) {
    auto& car = AddCar({0, 0, 0});
    Frames();
    Enter({0, 0, 3});
    engineController->StartEngine();
    car.controller->ShiftToDrive();
    Seconds(1);  // settle on the springs
    // The distance is measured after the car has settled on its springs, or the sinking would
    // count as camera movement in the later check.
    float cameraDistance = glm::distance(car.camera->Transform().Position(), car.root->Transform().Position());
    controls.gasButton->SetHeld(true);
    Seconds(1.5);
    ASSERT_GT(car.controller->ForwardSpeed(), 1.0f);
    // The car's camera comes along.
    EXPECT_NEAR(glm::distance(car.camera->Transform().Position(), car.root->Transform().Position()), cameraDistance, 0.05f);
    controls.gasButton->SetHeld(false);
    Frames();  // one more step: no drive, deceleration brake
    engineController->StopEngine();
    EXPECT_FALSE(car.controller->carMove);
    EXPECT_EQ(car.controller->motorTorque, 0.0f);
    EXPECT_EQ(car.controller->brakeTorque, 0.0f);
    EXPECT_NEAR(glm::length(car.root->GetComponent<engine::Rigidbody>()->Velocity()), 0, 1e-4f);
    // The wheel colliders keep the last step's torques.
    EXPECT_EQ(car.controller->frontLeftWheelCollider->MotorTorque(), 0.0f);
    // The controller already says 0 while the collider still holds the 1000 of the last step
    // without gas. Code that reads a collider right after a stop sees the older value.
    EXPECT_EQ(car.controller->frontLeftWheelCollider->BrakeTorque(), 1000.0f);
    EXPECT_TRUE(Shown(engineController->startButton));
}

// The idle loop waits 3 seconds after a start. A wait that began before a stop must not start the
// sound in a later run.
TEST_F(DrivingTest, IdleLoopStartsThreeSecondsAfterTheEngineOnlyIfItStillRuns) {
    AddCar({0, 0, 0});
    auto sound = rules->AddComponent<game::CarSoundManager>();
    // The references are set before the first frame, so the sound manager has them when it starts.
    sound->engineController = engineController;
    sound->idleSound = rules->AddComponent<engine::AudioSource>();
    sound->idleSound->SetClip(engine::AudioSynth::ToClip("Idle", engine::AudioSynth::Tone(55, 1.0f)));
    Frames();
    Enter({0, 0, 3});
    engineController->StartEngine();
    // The checks at 2.9 and 3.1 seconds close in on the 3 second delay from both sides.
    Seconds(2.9);
    EXPECT_FALSE(sound->idleSound->IsPlaying());
    Seconds(0.2);
    EXPECT_TRUE(sound->idleSound->IsPlaying());
    // The clip is only 1 second long, so the source has to loop to last as long as the engine
    // runs.
    EXPECT_TRUE(sound->idleSound->Loop());
    engineController->StopEngine();
    // The manager notices the stop as a frame runs, so the idle sound may play on until then.
    Frames();
    EXPECT_FALSE(sound->idleSound->IsPlaying());

    // Started, stopped before 3 s, started again: the first run's idle start never plays, the
    // second one's plays 3 s after its own start.
    engineController->StartEngine();
    Seconds(1);
    engineController->StopEngine();
    Seconds(0.5);
    engineController->StartEngine();
    Seconds(2.0);  // 3.5 s after the first start
    // The second start came at 1.5 seconds, so only 2.0 of its 3 have passed. A wait left over
    // from the first run would have ended at 3.0, and the sound would already be playing.
    EXPECT_FALSE(sound->idleSound->IsPlaying());
    // This makes 3.2 seconds since the second start, just past its own delay.
    Seconds(1.2);
    EXPECT_TRUE(sound->idleSound->IsPlaying());
}

}  // namespace
