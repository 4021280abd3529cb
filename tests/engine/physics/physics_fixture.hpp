#pragma once
// A playing frame loop (its physics hook steps the world unless replaced) on a clean scene,
// clock and world for each test, and builders for the scenery the tests drive on: flat ground, boxes, a ramp and a
// four-wheeled car.

#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "engine/app/frame_loop.hpp"
#include "tests/support/frame_loop_test.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"

namespace physics_test {

struct Car {
    engine::Ref<engine::GameObject> object;
    engine::Ref<engine::Rigidbody> body;
    // Front left, front right, rear left, rear right.
    std::array<engine::Ref<engine::WheelCollider>, 4> wheels;

    engine::Transform& T() const { return object->Transform(); }
    float ForwardSpeed() const { return glm::dot(body->Velocity(), T().Forward()); }
    void Drive(float frontTorque) const {
        wheels[0]->SetMotorTorque(frontTorque);
        wheels[1]->SetMotorTorque(frontTorque);
    }
    void Brake(float torque) const {
        for (const auto& wheel : wheels) wheel->SetBrakeTorque(torque);
    }
    void Steer(float degrees) const {
        wheels[0]->SetSteerAngle(degrees);
        wheels[1]->SetSteerAngle(degrees);
    }
};

class PhysicsTest : public support::FrameLoopTest {
protected:
    void SetUp() override {
        engine::Physics::Reset();
        support::FrameLoopTest::SetUp();
    }
    void TearDown() override {
        support::FrameLoopTest::TearDown();
        engine::Physics::Reset();
    }

    // Runs `seconds` of 60 Hz frames.
    void Run(float seconds) { loop->Step(int(seconds * 60.0f + 0.5f), 1.0 / 60.0); }

    static engine::Ref<engine::GameObject> Box(const char* name, glm::vec3 position, glm::vec3 size,
                                               glm::vec3 eulerDegrees = glm::vec3(0.0f)) {
        auto object = engine::GameObject::Create(name);
        object->Transform().SetPosition(position);
        object->Transform().SetEulerAngles(eulerDegrees);
        object->AddComponent<engine::BoxCollider>()->SetSize(size);
        return object;
    }
    // A flat ground whose top is at y = 0.
    static engine::Ref<engine::GameObject> Ground() {
        return Box("Ground", {0.0f, -0.5f, 0.0f}, {400.0f, 1.0f, 400.0f});
    }

    // A 1200 kg car facing +Z with its wheels' mounts 0.45 m above the ground when placed at
    // `position` (the wheels of radius 0.35 then touch with the springs part compressed).
    static Car MakeCar(glm::vec3 position, float yawDegrees = 0.0f) {
        Car car;
        car.object = engine::GameObject::Create("Car");
        car.T().SetPosition(position);
        car.T().SetEulerAngles({0.0f, yawDegrees, 0.0f});
        auto body = engine::GameObject::Create("Body", car.object);
        body->Transform().SetLocalPosition({0.0f, 0.35f, 0.0f});
        body->AddComponent<engine::BoxCollider>()->SetSize({1.8f, 0.7f, 4.2f});
        car.body = car.object->AddComponent<engine::Rigidbody>();
        car.body->SetMass(1200.0f);
        car.body->SetCenterOfMass({0.0f, 0.1f, 0.0f});
        const glm::vec3 mounts[4] = {{-0.85f, 0.1f, 1.35f}, {0.85f, 0.1f, 1.35f},
                                     {-0.85f, 0.1f, -1.35f}, {0.85f, 0.1f, -1.35f}};
        const char* names[4] = {"FrontLeftWheel", "FrontRightWheel", "RearLeftWheel", "RearRightWheel"};
        for (int i = 0; i < 4; ++i) {
            auto wheel = engine::GameObject::Create(names[i], car.object);
            wheel->Transform().SetLocalPosition(mounts[i]);
            car.wheels[std::size_t(i)] = wheel->AddComponent<engine::WheelCollider>();
            car.wheels[std::size_t(i)]->SetRadius(0.35f);
            car.wheels[std::size_t(i)]->SetSuspensionDistance(0.3f);
        }
        return car;
    }
};

}  // namespace physics_test
