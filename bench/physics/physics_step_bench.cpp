// One 0.02 s physics step of a driving scene: three raycast vehicles circling under motor
// torque, a character walking (two sweeping moves per step, as the walker makes them) and a
// ground with a ramp and six obstacles. Peers in the same run: the same step with an empty
// world (the fixed cost of a step), and Bullet alone stepping the same bodies and vehicles
// built directly, without the engine's components (what the wrapper adds).

#include <benchmark/benchmark.h>

#include <btBulletDynamicsCommon.h>
#include <BulletDynamics/Vehicle/btRaycastVehicle.h>

#include <memory>
#include <vector>

#include "engine/core/game_object.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/core/transform.hpp"
#include "engine/physics/box_collider.hpp"
#include "engine/physics/character_controller.hpp"
#include "engine/physics/mesh_collider.hpp"
#include "engine/physics/physics.hpp"
#include "engine/physics/rigidbody.hpp"
#include "engine/physics/wheel_collider.hpp"
#include "engine/render/mesh.hpp"

namespace {

// Times one fixed physics step for a populated engine scene, for a nearly empty one, and for a
// hand-built Bullet world with matching bodies. Each scene class builds its world and lets the
// cars settle in its constructor, so the timed loops contain only Step calls. The mount and
// obstacle tables and the step length are shared; the remaining sizes, masses and positions are
// repeated in both classes and have to be changed together to keep the comparison fair.
constexpr float kStep = 0.02f;
// The order matters: both scenes treat indices 0 and 1, the mounts at positive z, as the driven
// and steered wheels.
const glm::vec3 kMounts[4] = {{-0.85f, 0.1f, 1.35f}, {0.85f, 0.1f, 1.35f}, {-0.85f, 0.1f, -1.35f}, {0.85f, 0.1f, -1.35f}};
// Centres of boxes 2 units high, so y = 1 rests them on the ground plane at y = 0.
const glm::vec3 kObstacles[6] = {{20, 1, 0}, {-20, 1, 0}, {0, 1, 25}, {0, 1, -25}, {30, 1, 30}, {-30, 1, -30}};

// Size is the full extent along each axis, whereas btBoxShape in the Bullet scene takes half of
// it.
void Box(glm::vec3 position, glm::vec3 size) {
    auto object = engine::GameObject::Create("Box");
    object->Transform().SetPosition(position);
    object->AddComponent<engine::BoxCollider>()->SetSize(size);
}

void Ramp() {
    auto mesh = engine::MakeObject<engine::Mesh>("Ramp");
    // Pairs of points across the ramp: it climbs from height 0 to 2 between z = 40 and z = 50,
    // then runs level to z = 60.
    const glm::vec3 v[] = {{-5, 0, 40}, {5, 0, 40}, {-5, 2, 50}, {5, 2, 50}, {-5, 2, 60}, {5, 2, 60}};
    // Each triangle is wound so that its right-handed normal points up. The Bullet scene adds the
    // same four triangles in the same order.
    const std::uint32_t t[] = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5};
    mesh->SetVertices(std::span<const glm::vec3>(v));
    mesh->SetTriangles(std::span<const std::uint32_t>(t));
    engine::GameObject::Create("Ramp")->AddComponent<engine::MeshCollider>()->SetSharedMesh(mesh);
}

void Car(glm::vec3 position, float steer) {
    auto car = engine::GameObject::Create("Car");
    car->Transform().SetPosition(position);
    auto body = engine::GameObject::Create("Body", car);
    // The box is 0.7 high and centred 0.35 above the car's origin, so its underside lies level
    // with that origin.
    body->Transform().SetLocalPosition({0, 0.35f, 0});
    body->AddComponent<engine::BoxCollider>()->SetSize({1.8f, 0.7f, 4.2f});
    auto rb = car->AddComponent<engine::Rigidbody>();
    rb->SetMass(1200);
    rb->SetCenterOfMass({0, 0.1f, 0});
    for (int i = 0; i < 4; ++i) {
        auto wheel = engine::GameObject::Create("Wheel", car);
        wheel->Transform().SetLocalPosition(kMounts[i]);
        auto collider = wheel->AddComponent<engine::WheelCollider>();
        collider->SetRadius(0.35f);
        // Only the first two wheels get torque and steering. Both are set once, as Step never
        // touches them again.
        if (i < 2) {
            collider->SetMotorTorque(600);
            collider->SetSteerAngle(steer);
        }
    }
}

class EngineScene {
public:
    explicit EngineScene(bool populated) {
        // Scene, clock and physics world are global, so each is reset to keep an earlier benchmark
        // from leaking into this one.
        engine::SceneManager::Reset();
        engine::Time::Reset();
        engine::Physics::Reset();
        if (!populated) {
            // A world must exist for the step to be measured: one static box far away.
            Box({0, -1000, 0}, {1, 1, 1});
            return;
        }
        // One unit thick and centred at -0.5, which puts the top surface at y = 0.
        Box({0, -0.5f, 0}, {400, 1, 400});
        for (const glm::vec3& p : kObstacles) Box(p, {2, 2, 2});
        Ramp();
        Car({-8, 0.35f, 0}, 12);
        Car({0, 0.35f, 0}, -15);
        Car({8, 0.35f, 0}, 20);
        auto player = engine::GameObject::Create("Player");
        player->Transform().SetPosition({0, 1, -10});
        character_ = player->AddComponent<engine::CharacterController>();
        // Hands the positions set above to the physics world before the first step relies on them.
        engine::Physics::SyncTransforms();
        // Settle the cars on their springs before measuring.
        for (int i = 0; i < 50; ++i) engine::Physics::Simulate(kStep);
    }
    ~EngineScene() {
        engine::SceneManager::Reset();
        engine::Physics::Reset();
    }

    void Step() {
        // Null in the unpopulated scene, where a step is nothing but Simulate.
        if (character_) {
            // Walks back and forth across the ground, pressed down as the walker is.
            ++frame_;
            // The direction flips every 200 steps: frames 1 to 199 give +1, 200 to 399 give -1. At
            // 4 x 0.02 = 0.08 units a step, each full leg asks for 16 units of travel.
            float direction = (frame_ / 200) % 2 ? -1.0f : 1.0f;
            character_->Move(glm::vec3(0, 0, 4.0f * direction * kStep));
            character_->Move(glm::vec3(0, -2.0f * kStep, 0));
        }
        engine::Physics::Simulate(kStep);
    }

private:
    engine::Ref<engine::CharacterController> character_;
    long frame_ = 0;
};

void BM_PhysicsStepDrivingScene(benchmark::State& state) {
    // Built once per run, outside the loop, so setup and settling are not timed and the cars drive
    // on from one iteration to the next.
    EngineScene scene(true);
    for (auto _ : state) scene.Step();
}
BENCHMARK(BM_PhysicsStepDrivingScene)->Unit(benchmark::kMicrosecond);

void BM_PhysicsStepEmptyWorld(benchmark::State& state) {
    EngineScene scene(false);
    for (auto _ : state) scene.Step();
}
BENCHMARK(BM_PhysicsStepEmptyWorld)->Unit(benchmark::kMicrosecond);

// The same bodies on Bullet directly: ground, obstacles and ramp as static objects, three
// chassis with raycast vehicles stepping as actions.
class BulletScene {
public:
    BulletScene()
        : dispatcher_(&configuration_),
          world_(&dispatcher_, &broadphase_, &solver_, &configuration_),
          raycaster_(&world_) {
        // Set explicitly because Bullet's own default is -10.
        world_.setGravity(btVector3(0, -9.81f, 0));
        auto addStatic = [&](btCollisionShape* shape, btVector3 at) {
            // The world keeps only raw pointers, so shapes_ and objects_ own what is added here
            // and must hold it for as long as the world uses it.
            shapes_.emplace_back(shape);
            auto object = std::make_unique<btCollisionObject>();
            object->setCollisionShape(shape);
            object->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
            world_.addCollisionObject(object.get());
            objects_.push_back(std::move(object));
        };
        addStatic(new btBoxShape(btVector3(200, 0.5f, 200)), btVector3(0, -0.5f, 0));
        for (const glm::vec3& p : kObstacles) addStatic(new btBoxShape(btVector3(1, 1, 1)), btVector3(p.x, p.y, p.z));
        // The triangles go in before the shape is made, because its constructor builds the search
        // tree from them.
        mesh_.addTriangle({-5, 0, 40}, {-5, 2, 50}, {5, 0, 40});
        mesh_.addTriangle({5, 0, 40}, {-5, 2, 50}, {5, 2, 50});
        mesh_.addTriangle({-5, 2, 50}, {-5, 2, 60}, {5, 2, 50});
        mesh_.addTriangle({5, 2, 50}, {-5, 2, 60}, {5, 2, 60});
        addStatic(new btBvhTriangleMeshShape(&mesh_, true), btVector3(0, 0, 0));

        const float xs[3] = {-8, 0, 8};
        const float steers[3] = {12, -15, 20};
        for (int c = 0; c < 3; ++c) {
            auto compound = std::make_unique<btCompoundShape>();
            shapes_.emplace_back(new btBoxShape(btVector3(0.9f, 0.35f, 2.1f)));
            // Bullet puts a body's origin at its centre of mass, 0.1 above the car's origin. The
            // box centre therefore drops from 0.35 to 0.25, the start height rises from 0.35 to
            // 0.45, and the wheel mounts below lose 0.1.
            compound->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, 0.25f, 0)), shapes_.back().get());
            btVector3 inertia;
            compound->calculateLocalInertia(1200, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1200, nullptr, compound.get(), inertia);
            info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(xs[c], 0.45f, 0));
            auto body = std::make_unique<btRigidBody>(info);
            // A sleeping chassis would make later steps cheaper and spoil the comparison.
            body->setActivationState(DISABLE_DEACTIVATION);
            world_.addRigidBody(body.get());
            btRaycastVehicle::btVehicleTuning tuning;
            // btRaycastVehicle multiplies the suspension force by the chassis mass, so the spring
            // and damper values are divided by it: 35,000 / 1,200 is about 29.2 and 4,500 / 1,200
            // is 3.75.
            tuning.m_suspensionStiffness = 35000.0f / 1200;
            tuning.m_suspensionDamping = tuning.m_suspensionCompression = 4500.0f / 1200;
            tuning.m_frictionSlip = 1.5f;
            // High enough that the cap on the suspension force plays no part.
            tuning.m_maxSuspensionForce = 1e9f;
            auto vehicle = std::make_unique<btRaycastVehicle>(tuning, body.get(), &raycaster_);
            // Axis indices for right, up and forward: x, y and z.
            vehicle->setCoordinateSystem(0, 1, 2);
            for (int i = 0; i < 4; ++i) {
                glm::vec3 m = kMounts[i] - glm::vec3(0, 0.1f, 0);
                vehicle->addWheel(btVector3(m.x, m.y, m.z), btVector3(0, -1, 0), btVector3(-1, 0, 0), 0.15f, 0.35f, tuning,
                                  i < 2);
                if (i < 2) {
                    // Bullet takes a force at the wheel rather than a torque, so 600 is divided by
                    // the radius 0.35, giving about 1,714. The vehicle keeps the value until it is
                    // changed.
                    vehicle->applyEngineForce(600 / 0.35f, i);
                    // Bullet expects radians: 12 degrees become about 0.209.
                    vehicle->setSteeringValue(steers[c] * 3.14159265f / 180, i);
                }
            }
            // As an action, the vehicle is updated inside stepSimulation and needs no call of its
            // own in Step.
            world_.addAction(vehicle.get());
            // Moving a unique_ptr leaves the object where it is, so the raw pointers already given
            // to the world and the vehicle stay valid.
            compounds_.push_back(std::move(compound));
            bodies_.push_back(std::move(body));
            vehicles_.push_back(std::move(vehicle));
        }
        for (int i = 0; i < 50; ++i) Step();
    }
    ~BulletScene() {
        // The owning vectors are declared after world_ and so are destroyed before it; the world
        // has to drop its pointers first. Vehicles go before the bodies they refer to.
        for (auto& vehicle : vehicles_) world_.removeAction(vehicle.get());
        for (auto& body : bodies_) world_.removeRigidBody(body.get());
        for (auto& object : objects_) world_.removeCollisionObject(object.get());
    }
    // Zero substeps makes Bullet advance once by exactly the time given. With the default
    // arguments it would split time into 1/60 s steps and carry the remainder over.
    void Step() { world_.stepSimulation(kStep, 0, kStep); }

private:
    // Declaration order is construction order: the world receives pointers to the four members
    // above it, and the raycaster a pointer to the world. Destruction runs the other way, so mesh_
    // also outlives the shape that reads it.
    btDefaultCollisionConfiguration configuration_;
    btCollisionDispatcher dispatcher_;
    btDbvtBroadphase broadphase_;
    btSequentialImpulseConstraintSolver solver_;
    btDiscreteDynamicsWorld world_;
    btDefaultVehicleRaycaster raycaster_;
    btTriangleMesh mesh_;
    std::vector<std::unique_ptr<btCollisionShape>> shapes_;
    std::vector<std::unique_ptr<btCollisionObject>> objects_;
    std::vector<std::unique_ptr<btCompoundShape>> compounds_;
    std::vector<std::unique_ptr<btRigidBody>> bodies_;
    std::vector<std::unique_ptr<btRaycastVehicle>> vehicles_;
};

// This scene has no walking character, so the gap to the driving scene includes the two character
// moves as well as the engine's own work.
void BM_BulletStepSameBodies(benchmark::State& state) {
    BulletScene scene;
    for (auto _ : state) scene.Step();
}
BENCHMARK(BM_BulletStepSameBodies)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
