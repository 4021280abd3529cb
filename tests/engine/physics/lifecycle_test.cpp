// Bodies, wheels and colliders coming and going while the world steps: nothing dangles, and what
// remains keeps behaving.

#include <random>
#include <vector>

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
    // A second car, 10 m to the side with the same torque, shows that removing the first leaves
    // the wheels and body of the other working.
    Car other = MakeCar({10.0f, 0.35f, 0.0f});
    doomed.Drive(2000.0f);
    other.Drive(2000.0f);
    Run(1.0f);
    Object::Destroy(doomed.object);
    Run(1.0f);
    // The ray starts at y = 5 and ends at y = 1, above the ground, so a hit could not come from
    // the ground and would mean that some of the car is still in the world.
    EXPECT_FALSE(Physics::Raycast({0.0f, 5.0f, doomed.T().Position().z}, {0, -1, 0}, 4.0f));
    EXPECT_GT(other.ForwardSpeed(), 3.0f);
}

TEST_F(PhysicsTest, AWheelThatLeavesTheCarDropsThatCorner) {
    Ground();
    Car car = MakeCar({0.0f, 0.35f, 0.0f});
    Run(1.0f);
    // The settled height with all four springs carrying the car, kept as the measure for both the
    // sinking and the recovery.
    float level = car.T().Position().y;
    car.wheels[3]->SetEnabled(false);
    Run(1.5f);
    EXPECT_LT(car.T().Position().y, level) << "the rear right corner sinks onto the ground";
    EXPECT_LT(car.T().Right().y, -0.05f) << "tilted down on the right, where the wheel is missing";
    // Switching the wheel back on has to lift the corner again, so the car must return to its old
    // height within 2 cm and stand upright.
    car.wheels[3]->SetEnabled(true);
    Run(2.0f);
    EXPECT_NEAR(car.T().Position().y, level, 0.02f);
    EXPECT_GT(car.T().Up().y, 0.999f);
}

TEST_F(PhysicsTest, ABodyOnAnInactiveObjectIsOutOfTheWorldUntilActivated) {
    Ground();
    auto parent = engine::GameObject::Create("Parked");
    // The parent is switched off before the ball and its components exist, so they are created
    // inactive and first enter the world when the parent is activated.
    parent->SetActive(false);
    auto ball = engine::GameObject::Create("Ball", parent);
    ball->Transform().SetPosition({0.0f, 5.0f, 0.0f});
    ball->AddComponent<engine::SphereCollider>();
    auto body = ball->AddComponent<engine::Rigidbody>();
    Run(0.5f);
    EXPECT_FLOAT_EQ(ball->Transform().Position().y, 5.0f);
    // Reaching from y = 10 down to y = 4, the ray crosses the ball's place at y = 5 but stops
    // short of the ground.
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
    // Empties the world while the ground, the car and the player still hold their components. The
    // frames, the move and the force that follow must all cope with that.
    Physics::Reset();
    Run(0.5f);
    controller->Move({0.0f, -1.0f, 0.0f});
    car.body->AddForce({0.0f, 0.0f, 100.0f});
    // Even the ground is gone: its component lives on, but it does not register again by itself.
    EXPECT_FALSE(Physics::Raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}));
    // Objects turned off and on again join the new world.
    car.object->SetActive(false);
    car.object->SetActive(true);
    // The ground was not switched off and on, so the hit here has to come from the car.
    EXPECT_TRUE(Physics::Raycast({0.0f, 5.0f, 0.0f}, {0, -1, 0}));
}

TEST_F(PhysicsTest, ScaledCollidersTakeTheirObjectsScale) {
    auto crate = Box("Crate", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // The unit box becomes 4 wide and 2 high. Its side is then at x = 2, which the rays at 1.9 and
    // 2.1 straddle, and its top is at y = 1.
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


namespace physics_test {
namespace {

// Objects made, switched, reshaped and destroyed in every order while the world steps (the
// sanitizer build watches for anything left pointing at what is gone).
TEST_F(PhysicsTest, ComponentsComingAndGoingInAnyOrderKeepTheWorldSound) {
    Ground();
    // A fixed seed repeats the same sequence in each run, so a failure can be reproduced. Adding
    // or removing a draw changes everything after it.
    std::mt19937 random(7);
    std::vector<engine::Ref<engine::GameObject>> objects;
    // Drops references whose object has been destroyed before choosing, so destroyed entries may
    // stay in the list until the next pick. Gives null when nothing is left, which each caller
    // checks.
    auto pick = [&]() -> engine::GameObject* {
        std::erase_if(objects, [](const auto& o) { return !o; });
        if (objects.empty()) return nullptr;
        return objects[random() % objects.size()].Get();
    };
    for (int round = 0; round < 400; ++round) {
        switch (random() % 9) {
        case 0: objects.push_back(MakeCar({float(random() % 40) - 20.0f, 0.5f, 0.0f}).object); break;
        case 1: {
            auto ball = engine::GameObject::Create("Ball");
            ball->Transform().SetPosition({0.0f, 3.0f, float(random() % 20)});
            ball->AddComponent<engine::SphereCollider>();
            // About half the balls get no body and stay as fixed scenery, so both kinds of
            // collider are mixed in the world.
            if (random() % 2) ball->AddComponent<engine::Rigidbody>();
            objects.push_back(ball);
            break;
        }
        case 2:
            if (auto* o = pick()) engine::Object::Destroy(engine::RefTo(*o));
            break;
        case 3:
            if (auto* o = pick()) o->SetActive(!o->ActiveSelf());
            break;
        case 4:
            if (auto* o = pick()) {
                auto components = o->GetComponentsInChildren<engine::Collider>(true);
                if (!components.empty()) {
                    auto& c = components[random() % components.size()];
                    c->SetEnabled(!c->Enabled());
                }
            }
            break;
        case 5:
            if (auto* o = pick())
                if (auto body = o->GetComponent<engine::Rigidbody>()) {
                    body->SetIsKinematic(!body->IsKinematic());
                    body->SetMass(float(1 + random() % 2000));
                }
            break;
        case 6:
            if (auto* o = pick())
                if (auto box = o->GetComponentInChildren<engine::BoxCollider>()) box->SetSize({1.0f, 0.5f, float(1 + random() % 4)});
            break;
        case 7:
            if (auto* o = pick()) {
                // The player hangs under whatever was picked, possibly an inactive object, and is
                // moved before any frame has run. It is not put in the list, so later rounds can
                // reach it just through its parent.
                auto player = engine::GameObject::Create("Player", o);
                player->AddComponent<engine::CharacterController>()->Move({0.1f, -0.2f, 0.1f});
            }
            break;
        default: Physics::Raycast({0.0f, 10.0f, float(random() % 20)}, {0.0f, -1.0f, 0.0f}); break;
        }
        // A frame after each change makes the world step with that change before the next one
        // arrives.
        loop->RunFrame(1.0 / 60.0);
    }
    Run(0.5f);
    // The ground reaches 200 m each way, and this spot is far from where the rounds place their
    // objects, so the hit has to be the ground itself.
    EXPECT_TRUE(Physics::Raycast({150.0f, 5.0f, 150.0f}, {0.0f, -1.0f, 0.0f})) << "the ground is still there";
}

}  // namespace
}  // namespace physics_test
