// The cars and the walker on the physics world, through their own components: a car driven in
// Drive goes forward, in Reverse backward, comes to rest under the brake, and stops upright
// against a wall; the walker climbs a ramp and never sinks through the ground.

#include "engine/core/transform.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/character_controller.hpp"
#include "engine/physics/mesh_collider.hpp"
#include "engine/physics/rigidbody.hpp"
#include "game/world/car_factory.hpp"
#include "game/world/player_controller.hpp"
#include "game/world/primitive_meshes.hpp"
#include "tests/game/world/world_fixture.hpp"

namespace {
using Gear = game::CarController::Gear;

class PhysicsTest : public worldtest::WorldTest {
public:
    void SetUp() override {
        WorldTest::SetUp();
        auto ground = engine::GameObject::Create("Ground");
        ground->Transform().SetPosition({0, -1, 0});
        ground->AddComponent<engine::BoxCollider>()->SetSize({400, 2, 400});
    }
    // A car driven as the player drives it: active, engine on, settled on its springs.
    game::BuiltCar& Car(glm::vec3 at = {0, 0, 0}) {
        car = game::CarFactory::Build({}, at, 0, materials);
        Frames();
        car.controller->SetActiveCar(true);
        car.controller->carMove = true;
        Seconds(1.5);
        return car;
    }
    float Speed() const { return car.controller->ForwardSpeed(); }
    glm::vec3 Up() const { return car.root->Transform().Up(); }

    game::WorldMaterials materials;
    game::BuiltCar car;
};

TEST_F(PhysicsTest, ACarRestsLevelOnItsWheels) {
    Car();
    EXPECT_NEAR(Speed(), 0, 0.05f);
    EXPECT_GT(Up().y, 0.999f);
    float height = car.root->Transform().Position().y;
    Seconds(1);
    EXPECT_NEAR(car.root->Transform().Position().y, height, 0.01f);
    EXPECT_GT(height, -0.2f);
}

TEST_F(PhysicsTest, GasInDriveAcceleratesForwardAndInReverseBackward) {
    Car();
    float startZ = car.root->Transform().Position().z;
    car.controller->currentGear = Gear::Drive;
    car.controller->OnGasPressed(true);
    Seconds(1);
    float after1 = Speed();
    Seconds(1);
    float after2 = Speed();
    EXPECT_GT(after1, 0.5f);
    EXPECT_GT(after2, after1 + 0.5f);  // still accelerating
    EXPECT_GT(car.root->Transform().Position().z, startZ + 1.5f);
    EXPECT_NEAR(car.root->Transform().Position().x, 0, 0.3f);  // straight ahead
    EXPECT_GT(Up().y, 0.99f);

    car.controller->OnGasPressed(false);
    car.controller->OnBrakePressed(true);
    Seconds(4);
    EXPECT_NEAR(Speed(), 0, 0.05f);
    car.controller->OnBrakePressed(false);

    car.controller->currentGear = Gear::Reverse;
    car.controller->OnGasPressed(true);
    float beforeZ = car.root->Transform().Position().z;
    Seconds(2);
    EXPECT_LT(Speed(), -0.5f);
    EXPECT_LT(car.root->Transform().Position().z, beforeZ - 1.0f);
}

TEST_F(PhysicsTest, BrakeBringsAMovingCarToRestAndHoldsIt) {
    Car();
    car.controller->currentGear = Gear::Drive;
    car.controller->OnGasPressed(true);
    Seconds(3);
    ASSERT_GT(Speed(), 3.0f);
    car.controller->OnBrakePressed(true);  // with gas still held: the brake wins
    Seconds(5);
    EXPECT_NEAR(Speed(), 0, 0.05f);
    float z = car.root->Transform().Position().z;
    Seconds(1);
    EXPECT_NEAR(car.root->Transform().Position().z, z, 0.02f);
}

TEST_F(PhysicsTest, ACarDrivenIntoAWallStopsAndStaysUpright) {
    auto wall = engine::GameObject::Create("Wall");
    wall->Transform().SetPosition({0, 1, 20});
    wall->AddComponent<engine::BoxCollider>()->SetSize({10, 2, 1});
    Car();
    car.controller->currentGear = Gear::Drive;
    car.controller->OnGasPressed(true);
    Seconds(8);  // reaches the wall well before
    car.controller->OnGasPressed(false);
    Seconds(2);
    EXPECT_LT(car.root->Transform().Position().z, 20.0f - 0.5f - 1.9f);  // in front of it
    EXPECT_NEAR(Speed(), 0, 0.2f);
    EXPECT_GT(Up().y, 0.95f);
}

TEST_F(PhysicsTest, TheWalkerClimbsARampAndNeverFallsThroughTheGround) {
    auto rampMesh = game::primitives::Ramp({4, 1, 8});  // about 14 degrees
    auto ramp = engine::GameObject::Create("Ramp");
    ramp->Transform().SetPosition({0, 0.5f, 8});
    ramp->AddComponent<engine::MeshCollider>()->SetSharedMesh(rampMesh);

    auto player = engine::GameObject::Create("Player");
    player->Transform().SetPosition({0, 0.05f, 0});
    auto capsule = player->AddComponent<engine::CharacterController>();
    capsule->SetHeight(1.8f);
    capsule->SetRadius(0.35f);
    capsule->SetCenter({0, 0.9f, 0});
    auto walker = player->AddComponent<game::PlayerController>();
    walker->useKeyboardAxes = false;
    engine::Input::InjectKey(engine::KeyCode::W, true);  // no joystick: the keyboard axis walks
    walker->useKeyboardAxes = true;
    float lowest = 10, highest = -10;
    for (int i = 0; i < 60 * 3; ++i) {
        Frames();
        lowest = std::min(lowest, player->Transform().Position().y);
        highest = std::max(highest, player->Transform().Position().y);
    }
    EXPECT_GT(lowest, -0.05f);
    EXPECT_GT(highest, 0.8f);  // up on the ramp's top
    EXPECT_GT(player->Transform().Position().z, 10.0f);
    // Off the far end it drops back to the ground and stays on it.
    Seconds(2);
    engine::Input::InjectKey(engine::KeyCode::W, false);
    Seconds(1);
    EXPECT_NEAR(player->Transform().Position().y, 0, 0.05f);
    EXPECT_TRUE(walker->isGrounded);
}

}  // namespace
