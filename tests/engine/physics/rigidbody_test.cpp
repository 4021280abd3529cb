// Rigid bodies under gravity and forces, kinematic bodies, colliders joining and leaving bodies,
// and ray casts.

#include <cmath>
#include <functional>
#include <vector>

#include "engine/physics/capsule_collider.hpp"
#include "engine/physics/mesh_collider.hpp"
#include "engine/physics/sphere_collider.hpp"
#include "engine/render/mesh.hpp"
#include "tests/engine/physics/physics_fixture.hpp"

namespace physics_test {
namespace {

using engine::ForceMode;
using engine::Physics;
using engine::RaycastHit;

// A ball of radius 0.5 that rests with its centre at y = 0.5 on the ground. Returns the body,
// through which the tests also reach the transform. The collider is added first, so the body finds
// its shape when it is created.
engine::Ref<engine::Rigidbody> Ball(glm::vec3 position, float mass = 2.0f) {
    auto ball = engine::GameObject::Create("Ball");
    ball->Transform().SetPosition(position);
    ball->AddComponent<engine::SphereCollider>()->SetRadius(0.5f);
    auto body = ball->AddComponent<engine::Rigidbody>();
    body->SetMass(mass);
    return body;
}

TEST_F(PhysicsTest, ABodyFallsAsGravitySaysAndComesToRestOnTheGround) {
    Ground();
    auto ball = Ball({0.0f, 10.0f, 0.0f});
    Run(0.5f);
    // Free fall: 0.5 g t² (the fixed steps integrate it within a step's worth).
    EXPECT_NEAR(ball->Transform().Position().y, 10.0f - 0.5f * 9.81f * 0.25f, 0.15f);
    // After half a second the speed should be 4.9 m/s. The tolerance of 0.25 is a little more than
    // what gravity adds in one 0.02 s step, about 0.2.
    EXPECT_NEAR(ball->Velocity().y, -9.81f * 0.5f, 0.25f);
    // Falling 9.5 m takes about 1.4 s, which leaves some two seconds for the ball to settle.
    Run(3.0f);
    EXPECT_NEAR(ball->Transform().Position().y, 0.5f, 0.03f);
}

TEST_F(PhysicsTest, ForceModesChangeTheVelocityByTheirOwnMeasure) {
    Physics::SetGravity({0.0f, 0.0f, 0.0f});
    struct Case {
        const char* name;
        ForceMode mode;
        float expected;  // m/s after one 0.02 s step of a 4 kg body pushed with 10
    };
    // Force and impulse are divided by the mass, force and acceleration are multiplied by the
    // step. For 10 on 4 kg over 0.02 s this gives 0.05, 0.2, 2.5 and 10 m/s.
    const Case cases[] = {
        {"force", ForceMode::Force, 10.0f / 4.0f * 0.02f},
        {"acceleration", ForceMode::Acceleration, 10.0f * 0.02f},
        {"impulse", ForceMode::Impulse, 10.0f / 4.0f},
        {"velocity change", ForceMode::VelocityChange, 10.0f},
    };
    float x = 0.0f;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bodies from earlier cases stay in the world and keep drifting along z, so each new one
        // starts 5 m further along x to stay clear of them.
        auto body = Ball({x += 5.0f, 0.0f, 0.0f}, 4.0f);
        body->AddForce({0.0f, 0.0f, 10.0f}, c.mode);
        // Steps the world directly instead of through the frame loop, so the push acts for exactly
        // one step of known length.
        Physics::Simulate(0.02f);
        EXPECT_NEAR(body->Velocity().z, c.expected, c.expected * 0.02f);
    }
}

TEST_F(PhysicsTest, TorqueSpinsAndDragSlows) {
    Physics::SetGravity({0.0f, 0.0f, 0.0f});
    auto body = Ball({0.0f, 0.0f, 0.0f});
    // Without this, drag would eat into the 3 rad/s that the checks below count on.
    body->SetAngularDrag(0.0f);
    body->AddTorque({0.0f, 3.0f, 0.0f}, ForceMode::VelocityChange);
    Physics::Simulate(0.02f);
    EXPECT_NEAR(body->AngularVelocity().y, 3.0f, 0.01f);
    // At 3 rad/s, half a second turns the ball by about 86 degrees, so its forward axis ends up
    // close to +X. A turn the other way would give a negative product.
    Run(0.5f);
    EXPECT_GT(glm::dot(body->Transform().Forward(), glm::vec3(1, 0, 0)), 0.5f)
        << "a positive turn about +Y swings forward towards right";

    auto slowed = Ball({10.0f, 0.0f, 0.0f});
    slowed->SetDrag(1.0f);
    slowed->SetVelocity({0.0f, 0.0f, 10.0f});
    Run(1.0f);
    // Drag of 1 per second lets the speed decay exponentially, from 10 to about 3.68 m/s after one
    // second.
    EXPECT_NEAR(slowed->Velocity().z, 10.0f * std::exp(-1.0f), 0.2f);
}

TEST_F(PhysicsTest, AKinematicBodyFollowsItsTransformAndPushesOthers) {
    Ground();
    auto pusher = Ball({0.0f, 0.5f, 0.0f}, 50.0f);
    pusher->SetIsKinematic(true);
    // The centres are 1.5 m apart and the radii add up to 1, so a gap of half a metre separates
    // the two at first.
    auto pushed = Ball({0.0f, 0.5f, 1.5f});
    Run(0.5f);
    EXPECT_NEAR(pusher->Transform().Position().y, 0.5f, 1e-4f) << "no gravity on a kinematic body";
    for (int i = 0; i < 60; ++i) {
        // Moves 0.05 m a frame, or 3 m/s, up to z = 2.95. With the centres kept a metre apart, the
        // other ball has to end beyond 3.
        pusher->Transform().SetPosition({0.0f, 0.5f, 0.05f * float(i)});
        Run(1.0f / 60.0f);
    }
    EXPECT_GT(pushed->Transform().Position().z, 3.0f);
}

TEST_F(PhysicsTest, CollidersJoinTheBodyAboveThemAndLeaveIt) {
    Physics::SetGravity({0.0f, 0.0f, 0.0f});
    auto root = engine::GameObject::Create("Root");
    auto child = Box("Child", {0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 1.0f});
    // The collider exists, and is parented, before the root has a body. Adding the body afterwards
    // must gather up the colliders already below it.
    child->Transform().SetParent(&root->Transform());
    auto body = root->AddComponent<engine::Rigidbody>();
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0.0f, 5.0f, 2.0f}, {0.0f, -1.0f, 0.0f}, hit));
    EXPECT_EQ(hit.rigidbody, body.Get());
    EXPECT_EQ(hit.collider, child->GetComponent<engine::BoxCollider>().Get());
    EXPECT_NEAR(body->WorldCenterOfMass().z, 2.0f, 1e-4f) << "the centre of its only collider";

    body->SetVelocity({1.0f, 0.0f, 0.0f});
    Run(1.0f);
    EXPECT_NEAR(child->Transform().Position().x, 1.0f, 0.05f) << "the child moves with its body";

    // Disabling the body must release the collider without removing it, so the ray still hits but
    // reports no body.
    body->SetEnabled(false);
    ASSERT_TRUE(Physics::Raycast({child->Transform().Position().x, 5.0f, 2.0f}, {0.0f, -1.0f, 0.0f}, hit));
    EXPECT_EQ(hit.rigidbody, nullptr) << "without its body the collider is scenery";
    // Destroyed at once rather than with Destroy, because the ray on the next line is cast without
    // a frame in between.
    engine::Object::DestroyImmediate(child);
    EXPECT_FALSE(Physics::Raycast({1.0f, 5.0f, 2.0f}, {0.0f, -1.0f, 0.0f}, 10.0f));
    // The body returns with its only collider gone; the frames that follow check that stepping
    // such an empty body does no harm.
    body->SetEnabled(true);
    Run(0.1f);
}

TEST_F(PhysicsTest, RaycastsFindTheNearestSurfaceWithinReach) {
    Ground();
    Box("Crate", {0.0f, 1.0f, 5.0f}, {2.0f, 2.0f, 2.0f});
    struct Case {
        const char* name;
        glm::vec3 origin, direction;
        float maxDistance;
        bool hits;
        float distance;
        glm::vec3 normal;
    };
    // The crate spans z from 4 to 6 with its top at y = 2, which gives the distances 3 and 4 and
    // makes a reach of 3.9 fall short. The first direction has length 2, yet 3 is expected, so
    // distances are in metres and not in multiples of the direction. A zero direction counts as a
    // miss.
    const Case cases[] = {
        {"down onto the ground", {0, 3, 0}, {0, -2, 0}, 10, true, 3, {0, 1, 0}},
        {"onto the crate's top, not the ground", {0, 5, 5}, {0, -1, 0}, 10, true, 3, {0, 1, 0}},
        {"into the crate's face", {0, 1, 0}, {0, 0, 1}, Physics::kInfinity, true, 4, {0, 0, -1}},
        {"short of the crate", {0, 1, 0}, {0, 0, 1}, 3.9f, false, 0, {}},
        {"up into the sky", {0, 1, 0}, {0, 1, 0}, 100, false, 0, {}},
        {"a zero direction", {0, 1, 0}, {0, 0, 0}, 100, false, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RaycastHit hit;
        ASSERT_EQ(Physics::Raycast(c.origin, c.direction, hit, c.maxDistance), c.hits);
        // After a miss the hit's contents are not looked at.
        if (!c.hits) continue;
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(glm::distance(hit.normal, c.normal), 0.0f, 1e-3f);
        EXPECT_NE(hit.collider, nullptr);
        EXPECT_EQ(hit.rigidbody, nullptr);
    }
}

TEST_F(PhysicsTest, MovedSceneryIsWhereItWasPutAtTheNextStep) {
    auto crate = Box("Crate", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    ASSERT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}));
    crate->Transform().SetPosition({10.0f, 0.0f, 0.0f});
    // Brings the moved transform into the world without a step, so the rays can be checked
    // straight away.
    Physics::SyncTransforms();
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0}));
    EXPECT_TRUE(Physics::Raycast({10, 5, 0}, {0, -1, 0}));
}

}  // namespace
}  // namespace physics_test

namespace physics_test {
namespace {

TEST_F(PhysicsTest, ABodyWithoutGravityKeepsNoneWhenGravityChanges) {
    auto floating = Ball({0.0f, 10.0f, 0.0f});
    floating->SetUseGravity(false);
    auto falling = Ball({5.0f, 10.0f, 0.0f});
    Run(0.2f);
    // Gravity changes after the body has opted out. The new value must reach the falling ball and
    // leave the floating one alone.
    engine::Physics::SetGravity({0.0f, -20.0f, 0.0f});
    Run(0.5f);
    EXPECT_FLOAT_EQ(floating->Transform().Position().y, 10.0f);
    // 0.2 s at the old gravity and 0.5 s at the new one add up to about 12 m/s. Counting 0.45 s
    // for the second part leaves 1 m/s of room for the fixed steps.
    EXPECT_LT(falling->Velocity().y, -9.81f * 0.2f - 20.0f * 0.45f);
    floating->SetUseGravity(true);
    Run(0.2f);
    // The old gravity would give only about 2 m/s in this time and the new one 4, so passing 3
    // shows that the body took up the current value.
    EXPECT_LT(floating->Velocity().y, -3.0f);
}

TEST_F(PhysicsTest, LoadingAnotherSceneTakesTheOldScenesBodiesAway) {
    // Each scene puts its crate in a different place, so one ray at x = 0 and one at x = 10 tell
    // which scene is in the world.
    engine::SceneManager::RegisterScene("first", [](engine::Scene&) { Box("Crate", {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}); });
    engine::SceneManager::RegisterScene("second", [](engine::Scene&) { Box("Crate", {10.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}); });
    engine::SceneManager::LoadScene("first");
    Run(0.05f);
    EXPECT_TRUE(Physics::Raycast({0, 5, 0}, {0, -1, 0}));
    EXPECT_FALSE(Physics::Raycast({10, 5, 0}, {0, -1, 0}));
    engine::SceneManager::LoadScene("second");
    Run(0.05f);
    EXPECT_FALSE(Physics::Raycast({0, 5, 0}, {0, -1, 0})) << "the first scene's crate went with it";
    EXPECT_TRUE(Physics::Raycast({10, 5, 0}, {0, -1, 0}));
}

}  // namespace
}  // namespace physics_test

namespace physics_test {
namespace {

TEST_F(PhysicsTest, AFastBodyDoesNotPassThroughAThinWall) {
    engine::Physics::SetGravity({0.0f, 0.0f, 0.0f});
    Box("Wall", {0.0f, 0.0f, 5.0f}, {10.0f, 10.0f, 0.1f});
    auto bullet = Ball({0.0f, 0.0f, 0.0f}, 0.1f);
    bullet->SetVelocity({0.0f, 0.0f, 150.0f});  // 3 m a step, thirty times the wall
    // Without the wall the ball would be near z = 30 by now.
    Run(0.2f);
    EXPECT_LT(bullet->Transform().Position().z, 5.0f);
}

TEST_F(PhysicsTest, FrozenAxesHoldAgainstForces) {
    engine::Physics::SetGravity({0.0f, 0.0f, 0.0f});
    auto body = Ball({0.0f, 0.0f, 0.0f});
    // All rotation and movement along y are locked, leaving x and z free. The push has equal parts
    // along x and y, so one run shows both the free and the held axis.
    body->SetConstraints(engine::FreezeRotation | engine::FreezePositionY);
    body->AddForce({1.0f, 1.0f, 0.0f}, engine::ForceMode::VelocityChange);
    body->AddTorque({0.0f, 0.0f, 5.0f}, engine::ForceMode::VelocityChange);
    Run(0.5f);
    EXPECT_NEAR(body->Transform().Position().x, 0.5f, 0.03f);
    EXPECT_FLOAT_EQ(body->Transform().Position().y, 0.0f);
    EXPECT_GT(body->Transform().Up().y, 0.9999f);
}

}  // namespace
}  // namespace physics_test


namespace physics_test {
namespace {

// A cube of side 1 as a mesh: eight corners, twelve triangles.
engine::Ref<engine::Mesh> CubeMesh() {
    auto mesh = engine::MakeObject<engine::Mesh>("Cube");
    std::vector<glm::vec3> v;
    // The bits of i choose the sides: 1 for x, 2 for y and 4 for z. Corner 5 is therefore at (0.5,
    // -0.5, 0.5), and the triangle list depends on this numbering.
    for (int i = 0; i < 8; ++i) v.push_back({i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f});
    mesh->SetVertices(std::span<const glm::vec3>(v));
    // Two triangles a face: first the two z faces, then the two y faces, then the two x faces.
    const std::uint32_t t[] = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                               2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    mesh->SetTriangles(std::span<const std::uint32_t>(t));
    return mesh;
}

TEST_F(PhysicsTest, EachShapeComesToRestOnTheGroundAtItsOwnHeight) {
    Ground();
    struct Case {
        const char* name;
        std::function<void(engine::GameObject&)> add;
        float restingY;  // of the object's origin
    };
    const Case cases[] = {
        {"sphere", [](engine::GameObject& o) { o.AddComponent<engine::SphereCollider>()->SetRadius(0.3f); }, 0.3f},
        {"box", [](engine::GameObject& o) { o.AddComponent<engine::BoxCollider>()->SetSize({2, 0.4f, 1}); }, 0.2f},
        {"capsule", [](engine::GameObject& o) {
             auto capsule = o.AddComponent<engine::CapsuleCollider>();
             // The height includes the round ends, so the middle rests at half of 1.8, or 0.9.
             capsule->SetHeight(1.8f);
             capsule->SetRadius(0.3f);
         }, 0.9f},
        {"box with an offset centre", [](engine::GameObject& o) {
             auto box = o.AddComponent<engine::BoxCollider>();
             // Raising the box by half its height puts its underside at the object's origin, which
             // therefore rests at 0.
             box->SetCenter({0, 0.5f, 0});
         }, 0.0f},
        {"convex mesh", [](engine::GameObject& o) { o.AddComponent<engine::MeshCollider>()->SetSharedMesh(CubeMesh()); }, 0.5f},
    };
    std::vector<engine::Ref<engine::Rigidbody>> bodies;
    float x = -10.0f;
    for (const Case& c : cases) {
        auto object = engine::GameObject::Create(c.name);
        // Starts at x = -6 and goes up in steps of 4, so even the 2 m wide box has room and no
        // shape disturbs another.
        object->Transform().SetPosition({x += 4.0f, 2.0f, 0.0f});
        c.add(*object);
        bodies.push_back(object->AddComponent<engine::Rigidbody>());
    }
    Run(3.0f);
    // Bodies were added in the order of the cases, so one index serves both.
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_NEAR(bodies[i]->Transform().Position().y, cases[i].restingY, 0.03f);
        EXPECT_GT(bodies[i]->Transform().Up().y, 0.999f) << "lands flat and stays";
    }
}

}  // namespace
}  // namespace physics_test
