// Bodies, wheels and colliders coming and going while the world steps: nothing dangles, and what
// remains keeps behaving.

#include "engine/physics/character_controller.hpp"
#include "engine/physics/sphere_collider.hpp"
#include "tests/engine/physics/physics_fixture.hpp"

namespace physics_test {
namespace {

using engine::Object;
using engine::Physics;

TEST_F(PhysicsTest, ACarDestroyedWhileDrivingLeavesTheWorldWhole) {
    Ground();
    Car doomed = MakeCar({0.0f, 0.35f, 0.0f});
    Car other = MakeCar({10.0f, 0.35f, 0.0f});
    doomed.Drive(2000.0f);
    other.Drive(2000.0f);
    Run(1.0f);
    Object::Destroy(doomed.object);
    Run(1.0f);
    EXPECT_FALSE(Physics::Raycast({0.0f, 5.0f, doomed.T().Position().z}, {0, -1, 0}, 4.0f));
    EXPECT_GT(other.ForwardSpeed(), 3.0f);
}

TEST_F(PhysicsTest, AWheelThatLeavesTheCarDropsThatCorner) {
    Ground();
    Car car = MakeCar({0.0f, 0.35f, 0.0f});
    Run(1.0f);
    float level = car.T().Position().y;
    car.wheels[3]->SetEnabled(false);
    Run(1.5f);
    EXPECT_LT(car.T().Position().y, level) << "the rear right corner sinks onto the ground";
    EXPECT_LT(car.T().Right().y, -0.05f) << "tilted down on the right, where the wheel is missing";
    car.wheels[3]->SetEnabled(true);
    Run(2.0f);
    EXPECT_NEAR(car.T().Position().y, level, 0.02f);
    EXPECT_GT(car.T().Up().y, 0.999f);
}

TEST_F(PhysicsTest, ABodyOnAnInactiveObjectIsOutOfTheWorldUntilActivated) {
    Ground();
    auto parent = engine::GameObject::Create("Parked");
    parent->SetActive(false);
    auto ball = engine::GameObject::Create("Ball", parent);
    ball->Transform().SetPosition({0.0f, 5.0f, 0.0f});
    ball->AddComponent<engine::SphereCollider>();
    auto body = ball->AddComponent<engine::Rigidbody>();
    Run(0.5f);
    EXPECT_FLOAT_EQ(ball->Transform().Position().y, 5.0f);
    EXPECT_FALSE(Physics::Raycast({0.0f, 10.0f, 0.0f}, {0, -1, 0}, 6.0f));
    parent->SetActive(true);
    Run(2.0f);
    EXPECT_NEAR(ball->Transform().Position().y, 0.5f, 0.05f);
}

TEST_F(PhysicsTest, ResettingTheWorldUnderLiveComponentsIsSafe) {
    Ground();
    Car car = MakeCar({0.0f, 0.35f, 0.0f});
    auto player = engine::GameObject::Create("Player");
    player->Transform().SetPosition({5.0f, 1.0f, 0.0f});
    auto controller = player->AddComponent<engine::CharacterController>();
    Run(0.5f);
    Physics::Reset();
    Run(0.5f);
    controller->Move({0.0f, -1.0f, 0.0f});
    car.body->AddForce({0.0f, 0.0f, 100.0f});
    EXPECT_FALSE(Physics::Raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}));
    // Objects turned off and on again join the new world.
    car.object->SetActive(false);
    car.object->SetActive(true);
    EXPECT_TRUE(Physics::Raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}));
}

TEST_F(PhysicsTest, ScaledCollidersTakeTheirObjectsScale) {
    auto crate = Box("Crate", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    crate->Transform().SetLocalScale({4.0f, 2.0f, 1.0f});
    crate->SetActive(false);
    crate->SetActive(true);  // scale is read when the collider registers
    engine::RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({1.9f, 5.0f, 0.0f}, {0, -1, 0}, hit));
    EXPECT_NEAR(hit.point.y, 1.0f, 1e-3f);
    EXPECT_FALSE(Physics::Raycast({2.1f, 5.0f, 0.0f}, {0, -1, 0}));
}

}  // namespace
}  // namespace physics_test
