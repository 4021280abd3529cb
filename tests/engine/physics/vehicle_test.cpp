// Cars on wheel colliders: driving, braking, steering, resting on the springs and hitting things.

#include <cmath>

#include "tests/engine/physics/physics_fixture.hpp"

namespace physics_test {
namespace {

using engine::Physics;

// The car starts at the height where its wheels already touch the ground, then gets three seconds
// to settle. The two compression bounds keep out values near 0 and near 1, so the springs must
// carry the weight from inside their travel.
TEST_F(PhysicsTest, ACarRestsOnItsFourSpringsWithoutCreeping) {
    Ground();
    Car car = MakeCar({0.0f, 0.35f, 0.0f});
    Run(3.0f);
    for (const auto& wheel : car.wheels) {
        EXPECT_TRUE(wheel->IsGrounded());
        EXPECT_GT(wheel->SuspensionCompression(), 0.05f);
        EXPECT_LT(wheel->SuspensionCompression(), 0.95f);
        glm::vec3 p;
        glm::quat q;
        wheel->GetWorldPose(p, q);
        EXPECT_NEAR(p.y, 0.35f, 0.03f) << "the wheel's centre sits one radius above the ground";
    }
    EXPECT_LT(glm::length(car.body->Velocity()), 0.02f);
    EXPECT_NEAR(car.T().Position().z, 0.0f, 0.02f);
    EXPECT_GT(car.T().Up().y, 0.999f);
}

TEST_F(PhysicsTest, MotorTorqueDrivesTheCarForwardOrBackward) {
    struct Case {
        const char* name;
        float torque;
        float sign;
    };
    for (const Case& c : {Case{"forward", 2000.0f, 1.0f}, Case{"backward", -2000.0f, -1.0f}}) {
        SCOPED_TRACE(c.name);
        // The cases share one test body, so the physics world is rebuilt here and torn down at the
        // end of the pass. GoogleTest also calls both around the body, so SetUp runs twice in a
        // row before the first case and TearDown twice after the last; both must tolerate that.
        SetUp();
        Ground();
        Car car = MakeCar({0.0f, 0.35f, 0.0f}, 30.0f);
        // The car settles on its springs before the start point is taken, so the settling is not
        // counted as driving.
        Run(0.5f);
        glm::vec3 start = car.T().Position();
        car.Drive(c.torque);
        Run(3.0f);
        float speed = car.ForwardSpeed();
        // Multiplying by the sign lets one lower bound serve both directions: a speed of -6 with
        // sign -1 gives 6.
        EXPECT_GT(speed * c.sign, 5.0f) << "speed " << speed;
        float along = glm::dot(car.T().Position() - start, car.T().Forward());
        EXPECT_GT(along * c.sign, 7.0f) << "moved " << along;
        // Straight ahead: no drift sideways.
        EXPECT_LT(std::abs(glm::dot(car.T().Position() - start, car.T().Right())), 0.3f);
        EXPECT_GT(car.wheels[0]->Rpm() * c.sign, 100.0f) << "the wheels roll with the car";
        TearDown();
    }
}

TEST_F(PhysicsTest, BrakesBringAMovingCarToRestAndHoldIt) {
    Ground();
    Car car = MakeCar({0.0f, 0.35f, 0.0f});
    car.Drive(2000.0f);
    Run(3.0f);
    // Asserted, because a car that had not moved would pass the braking checks below without
    // braking.
    ASSERT_GT(car.ForwardSpeed(), 5.0f);
    car.Drive(0.0f);
    car.Brake(3000.0f);
    Run(4.0f);
    EXPECT_LT(glm::length(car.body->Velocity()), 0.05f);
    glm::vec3 stopped = car.T().Position();
    // A second look at the position catches creep that the speed limit lets through: 0.05 over one
    // second would move the car 0.05, more than the 0.02 allowed.
    Run(1.0f);
    EXPECT_LT(glm::length(car.T().Position() - stopped), 0.02f);
    EXPECT_GT(car.T().Up().y, 0.99f);
}

TEST_F(PhysicsTest, ABrakeAsStrongAsTheMotorHoldsTheCar) {
    Ground();
    Car car = MakeCar({0.0f, 0.35f, 0.0f});
    Run(0.5f);
    car.Drive(2000.0f);
    car.Brake(3000.0f);
    Run(2.0f);
    EXPECT_LT(std::abs(car.ForwardSpeed()), 0.05f);
}

TEST_F(PhysicsTest, APositiveSteerAngleTurnsTheCarRight) {
    Ground();
    Car car = MakeCar({0.0f, 0.35f, 0.0f});
    car.Steer(25.0f);
    glm::vec3 p;
    glm::quat q;
    car.wheels[0]->GetWorldPose(p, q);
    // The x part of the turned forward axis is the sine of the steer angle: sin 25° is about 0.42.
    // No step has run yet, so the pose must follow the steering at once.
    EXPECT_GT((q * glm::vec3(0, 0, 1)).x, 0.3f) << "the visible wheel points right";
    car.Drive(1500.0f);
    Run(1.0f);  // a quarter of the circle at most
    EXPECT_GT(car.T().Position().x, 0.3f);
    EXPECT_GT(car.T().Forward().x, 0.2f) << "the car has turned to its right";
    EXPECT_GT(car.T().Up().y, 0.95f);
}

TEST_F(PhysicsTest, ACarDrivenIntoAWallStopsThereAndStaysUpright) {
    Ground();
    Box("Wall", {0.0f, 1.0f, 15.0f}, {10.0f, 2.0f, 1.0f});
    Car car = MakeCar({0.0f, 0.35f, 0.0f});
    car.Drive(2000.0f);
    Run(6.0f);
    // The nose (2.1 m ahead of the centre) is stopped by the wall's face at z = 14.5.
    EXPECT_LT(car.T().Position().z, 14.5f - 2.0f);
    // Together with the limit above, this shows that the car reached the wall and did not stop
    // short of it.
    EXPECT_GT(car.T().Position().z, 10.0f);
    EXPECT_LT(std::abs(car.ForwardSpeed()), 0.5f);
    EXPECT_GT(car.T().Up().y, 0.95f);
    // Until here the motor kept pushing against the wall. With it off and the brakes on, the
    // limits for tilt and speed are tighter.
    car.Drive(0.0f);
    car.Brake(3000.0f);
    Run(2.0f);
    EXPECT_GT(car.T().Up().y, 0.99f);
    EXPECT_LT(glm::length(car.body->Velocity()), 0.05f);
}

TEST_F(PhysicsTest, MovingACarInCodeTeleportsItsBody) {
    Ground();
    Car car = MakeCar({0.0f, 0.35f, 0.0f});
    car.Drive(2000.0f);
    Run(1.0f);
    car.Drive(0.0f);
    car.T().SetPosition({50.0f, 0.35f, 50.0f});
    Run(0.1f);
    EXPECT_NEAR(car.T().Position().x, 50.0f, 0.5f);
    // Body and transform are compared with each other, not with 50, so rolling on along z after
    // the move does not matter.
    EXPECT_NEAR(car.body->Position().z, car.T().Position().z, 1e-3f);
}

}  // namespace
}  // namespace physics_test
