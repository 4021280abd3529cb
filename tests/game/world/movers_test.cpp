// The car chooser, the suspension sliders, the self-driving car and the straight mover.

#include "engine/core/transform.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/world/auto_rotate.hpp"
#include "game/world/car_ai.hpp"
#include "game/world/car_changer.hpp"
#include "game/world/contorl.hpp"
#include "game/world/controller.hpp"
#include "game/world/multi_car_suspension_controller.hpp"
#include "tests/game/world/world_fixture.hpp"

namespace {

// Covers components that move, turn or swap scene objects, driven by button clicks, slider values,
// injected keys or simply by passing frames. Each test fills in the component's references before
// the first Frames(), then compares transforms with values worked out by hand. Slider and button
// effects are checked with no frame between, so they must apply within the event. Motion over time
// is checked against the fixture's fixed frame of 1/60 s, and the frame that starts a component
// counts as one of movement.
class MoversTest : public worldtest::WorldTest {};

TEST_F(MoversTest, ChooserShowsOnlyTheLastPickedCar) {
    auto chooser = engine::GameObject::Create("Chooser")->AddComponent<game::CarChanger>();
    auto a = engine::GameObject::Create("A"), b = engine::GameObject::Create("B");
    chooser->cars = {a, b};
    chooser->carButtons = {MakeButton("Car0Button"), MakeButton("Car1Button")};
    Frames();
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_FALSE(b->ActiveSelf());
    chooser->carButtons[0]->OnClick().Raise();
    // Picking the same car twice must leave it shown: a pick selects and does not toggle.
    chooser->carButtons[0]->OnClick().Raise();
    EXPECT_TRUE(a->ActiveSelf());
    chooser->carButtons[1]->OnClick().Raise();
    EXPECT_FALSE(a->ActiveSelf());
    EXPECT_TRUE(b->ActiveSelf());
    // The list holds two cars, so 7 is out of range; the call must neither fail nor hide the
    // current car.
    chooser->SelectCar(7);  // no such car: nothing changes
    EXPECT_TRUE(b->ActiveSelf());
}

TEST_F(MoversTest, SuspensionSlidersLiftAndTiltFromTheInitialPoseIndependently) {
    auto root = engine::GameObject::Create("Suspension");
    auto body = engine::GameObject::Create("Body");
    auto panel = engine::GameObject::Create("SuspensionPanel");
    auto suspension = root->AddComponent<game::MultiCarSuspensionController>();
    // This test makes no buttons, so it has to provide the canvas for its sliders itself when the
    // fixture has none yet.
    if (!canvas) canvas = engine::UiFactory::CreateCanvas("Canvas");
    game::MultiCarSuspensionController::CarControl control;
    control.carBody = RefTo(body->Transform());
    control.verticalSlider = engine::UiFactory::CreateSlider("VerticalSlider", canvas->GameObject());
    control.frontRearSlider = engine::UiFactory::CreateSlider("FrontRearSlider", canvas->GameObject());
    // The range has to reach below zero because the tilt is later set to -1. The loop goes over
    // copies of the handles, which still refer to the same sliders.
    for (auto& slider : {control.verticalSlider, control.frontRearSlider}) slider->SetMinValue(-1);
    control.initialPosition = {1, 0.3f, 2};
    control.initialRotation = {5, 90, 0};
    // The list gets its own copy of the struct, but its slider handles refer to the same sliders,
    // so setting them through the local control below still drives the component.
    suspension->cars = {control};
    suspension->suspensionPanel = panel;
    Frames();
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_NEAR(glm::distance(body->Transform().LocalPosition(), glm::vec3(1, 0.3f, 2)), 0, 1e-5f);

    control.verticalSlider->SetValue(1);
    // Full travel lifts by 0.5 from the initial height: 0.3 + 1 × 0.5 = 0.8.
    EXPECT_NEAR(glm::distance(body->Transform().LocalPosition(), glm::vec3(1, 0.8f, 2)), 0, 1e-5f);
    control.frontRearSlider->SetValue(-1);
    glm::vec3 euler = body->Transform().LocalEulerAngles();
    EXPECT_NEAR(euler.x, 355.0f, 1e-3f);  // 5 - 10 degrees, read back in [0, 360)
    EXPECT_NEAR(euler.y, 90.0f, 1e-3f);
    // Tilting kept the lift, lifting again keeps the tilt.
    EXPECT_NEAR(body->Transform().LocalPosition().y, 0.8f, 1e-5f);
    // Zero brings back the initial height exactly, because the lift is measured from the initial
    // pose and not added to the current one.
    control.verticalSlider->SetValue(0);
    EXPECT_NEAR(body->Transform().LocalPosition().y, 0.3f, 1e-5f);
    EXPECT_NEAR(body->Transform().LocalEulerAngles().x, 355.0f, 1e-3f);

    suspension->ToggleSuspensionPanel();
    EXPECT_TRUE(panel->ActiveSelf());
    suspension->ToggleSuspensionPanel();
    EXPECT_FALSE(panel->ActiveSelf());
}

// The car starts at the origin heading for index 0, and the index moves on when it arrives.
// Reaching the three points in turn gives 1, 2 and 0; the second arrival at the first point gives
// 1 again, which shows that driving goes on after the wrap.
TEST_F(MoversTest, SelfDrivingCarVisitsItsWaypointsAndWrapsToTheFirst) {
    auto car = engine::GameObject::Create("AiCar");
    auto ai = car->AddComponent<game::CarAi>();
    const glm::vec3 points[] = {{0, 0, 10}, {10, 0, 10}, {10, 0, 0}};
    for (const auto& point : points) {
        auto waypoint = engine::GameObject::Create("Waypoint");
        waypoint->Transform().SetPosition(point);
        ai->waypoints.push_back(RefTo(waypoint->Transform()));
    }
    Frames();
    std::vector<int> visited;
    // The cap of 600 frames, 10 s, ends the loop if the car never arrives; the comparison below
    // then fails instead of the test hanging.
    for (int frame = 0; frame < 600 && visited.size() < 4; ++frame) {
        int before = ai->currentWaypointIndex;
        Frames();
        if (ai->currentWaypointIndex != before) visited.push_back(ai->currentWaypointIndex);
    }
    EXPECT_EQ(visited, (std::vector<int>{1, 2, 0, 1}));
    // It has turned to face the leg it just drove (slerp towards the travel direction).
    glm::vec3 forward = car->Transform().Forward();
    // The last leg ran from points[2] to points[0], diagonally along (-1, 0, 1). A dot product
    // above 0.95 allows about 18 degrees of lag, since the slerp only approaches the direction.
    EXPECT_GT(glm::dot(forward, glm::normalize(points[0] - points[2])), 0.95f);
}

// An empty list must not be indexed even though the current index is 0. The comparison can be
// exact because the position is never written with a new value.
TEST_F(MoversTest, SelfDrivingCarWithoutWaypointsStandsStill) {
    auto car = engine::GameObject::Create("AiCar");
    car->Transform().SetPosition({3, 0, 4});
    car->AddComponent<game::CarAi>();
    Seconds(1);
    EXPECT_EQ(car->Transform().Position(), glm::vec3(3, 0, 4));
}

TEST_F(MoversTest, StraightMoverAndSpinnerFollowTheirOwnAxes) {
    auto mover = engine::GameObject::Create("Mover");
    mover->Transform().SetEulerAngles({0, 90, 0});  // forward is +x
    mover->AddComponent<game::Contorl>();
    auto spinner = engine::GameObject::Create("Spinner");
    spinner->AddComponent<game::AutoRotate>();
    Frames();  // start frame moves already
    Seconds(1);
    // The start frame plus 60 more make 61 frames: at 10 units per second that is about 10.17
    // units, and at 20 degrees per second about 20.33 degrees.
    EXPECT_NEAR(mover->Transform().Position().x, 10.0f * 61 / 60, 1e-3f);
    EXPECT_NEAR(spinner->Transform().EulerAngles().y, 20.0f * 61 / 60, 1e-2f);
}

TEST_F(MoversTest, KeyboardMoverPushesItsBodyForwardAndTurnsItsFrontWheels) {
    auto cart = engine::GameObject::Create("Cart");
    cart->Transform().SetEulerAngles({0, 90, 0});  // forward is +x
    auto body = cart->AddComponent<engine::Rigidbody>();
    // There is no ground here, so gravity would make the cart fall throughout the run.
    body->SetUseGravity(false);
    cart->AddComponent<engine::BoxCollider>();
    // As children of the cart, the wheels keep their steering angle in local rotation, apart from
    // the cart's own 90 degree yaw.
    auto fl = engine::GameObject::Create("FL", cart), fr = engine::GameObject::Create("FR", cart);
    auto mover = cart->AddComponent<game::Controller>();
    mover->FL = RefTo(fl->Transform());
    mover->FR = RefTo(fr->Transform());
    Frames();
    // The test never assigns rb: the component has to find the body on its own object, and lowers
    // its centre of mass at start.
    EXPECT_EQ(mover->rb, body);
    EXPECT_NEAR(glm::distance(body->CenterOfMass(), glm::vec3(0, -0.5f, 0)), 0, 1e-5f);
    engine::Input::InjectKey(engine::KeyCode::W, true);
    engine::Input::InjectKey(engine::KeyCode::D, true);
    Seconds(1);
    EXPECT_GT(body->Velocity().x, 1.0f);  // pushed along its own forward axis
    // Steering turns only the wheel transforms; the push stays on the body's forward axis, so
    // hardly any sideways speed builds up with D held.
    EXPECT_NEAR(body->Velocity().z, 0, 0.05f);
    // The axis has ramped up to 1: the wheels stand at the full 30 degrees.
    EXPECT_NEAR(fl->Transform().LocalEulerAngles().y, 30.0f, 0.01f);
    EXPECT_NEAR(fr->Transform().LocalEulerAngles().y, 30.0f, 0.01f);
}

}  // namespace
