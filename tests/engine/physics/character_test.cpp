// The capsule character: walking on flat ground, up ramps and steps, against walls, falling and
// landing, and never through the ground.

#include <algorithm>
#include <cmath>

#include "engine/physics/character_controller.hpp"
#include "engine/physics/mesh_collider.hpp"
#include "engine/render/mesh.hpp"
#include "tests/engine/physics/physics_fixture.hpp"

namespace physics_test {
namespace {

using engine::CharacterController;
using engine::CollisionFlagsBelow;
using engine::CollisionFlagsSides;

// Keeps the player and its falling speed between calls of Walk, so a test can walk one frame at a
// time and look at the result after each. Character must come first, since Feet and Walk read the
// player.
class CharacterTest : public PhysicsTest {
protected:
    // A capsule of height 2 standing with its feet at `feet`.
    engine::Ref<CharacterController> Character(glm::vec3 feet) {
        player = engine::GameObject::Create("Player");
        // The object's origin is the middle of the capsule, one metre above the feet. Feet takes
        // the same metre off again, so the two must change together.
        player->Transform().SetPosition(feet + glm::vec3(0.0f, 1.0f, 0.0f));
        return player->AddComponent<CharacterController>();
    }
    float Feet() const { return player->Transform().Position().y - 1.0f; }

    // Walks like the game's walker: a horizontal move, then gravity as a second move, each
    // frame for `seconds`; returns the lowest the feet got.
    float Walk(CharacterController& controller, glm::vec3 velocity, float seconds) {
        float lowest = Feet();
        // Adding a half rounds to the nearest frame. The tests that walk 1/60 s at a time rely on
        // getting exactly one frame, even if the product lands just under 1.
        int frames = int(seconds * 60.0f + 0.5f);
        for (int i = 0; i < frames; ++i) {
            loop->RunFrame(1.0 / 60.0);
            float dt = 1.0f / 60.0f;
            // On the ground the speed is held at -2 rather than 0, so the second move still
            // presses down by about 0.036 m a frame. Walking down the 0.3 slope at 5 m/s loses
            // 0.025 m a frame, so this is enough to keep contact there.
            if (controller.IsGrounded() && fall < 0) fall = -2.0f;
            controller.Move(velocity * dt);
            fall += -9.81f * dt;
            // The downward move comes last, so whatever a test asks the controller after Walk is
            // read after the character has been pressed towards the ground.
            controller.Move(glm::vec3(0.0f, fall * dt, 0.0f));
            lowest = std::min(lowest, Feet());
        }
        return lowest;
    }

    // A ramp as a triangle mesh: from z = 0 at ground level rising to `height` at z = `length`,
    // with a flat top beyond.
    static engine::Ref<engine::GameObject> Ramp(float length, float height) {
        auto mesh = engine::MakeObject<engine::Mesh>("Ramp");
        // An open sheet without sides or underside. Vertices 0 to 3 span the slope and 2 to 5 the
        // flat top, sharing the edge where they meet.
        const glm::vec3 v[] = {{-5, 0, 0}, {5, 0, 0}, {-5, height, length}, {5, height, length},
                               {-5, height, length + 20}, {5, height, length + 20}};
        mesh->SetVertices(std::span<const glm::vec3>(v));
        // Each triangle is wound so that the cross product of its first two edges, taken from its
        // first corner, points upwards. A new triangle should keep that order.
        const std::uint32_t t[] = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5};
        mesh->SetTriangles(std::span<const std::uint32_t>(t));
        auto ramp = engine::GameObject::Create("Ramp");
        ramp->AddComponent<engine::MeshCollider>()->SetSharedMesh(mesh);
        return ramp;
    }

    engine::Ref<engine::GameObject> player;
    // Vertical speed in m/s, negative downwards. It outlives a call of Walk, so gravity builds up
    // across single-frame calls, and a test may set it to start a fall at speed.
    float fall = 0.0f;
};

TEST_F(CharacterTest, WalksOnFlatGroundGroundedAtTheGivenSpeed) {
    Ground();
    auto controller = Character({0.0f, 0.0f, 0.0f});
    float lowest = Walk(*controller, {0.0f, 0.0f, 5.0f}, 2.0f);
    EXPECT_TRUE(controller->IsGrounded());
    EXPECT_NEAR(player->Transform().Position().z, 10.0f, 0.2f);
    EXPECT_GT(lowest, -0.01f);
    EXPECT_NEAR(Feet(), 0.0f, 0.05f);
}

TEST_F(CharacterTest, WalksUpARampAndOntoItsTopWithoutSinkingIn) {
    Ground();
    Ramp(10.0f, 3.0f);  // about 17 degrees
    auto controller = Character({0.0f, 0.0f, -3.0f});
    float highest = 0.0f;
    float worstBelowSurface = 0.0f;
    // One frame per call, so the feet are compared with the ramp after each frame and not just at
    // the end.
    for (int i = 0; i < 6 * 60; ++i) {
        Walk(*controller, {0.0f, 0.0f, 4.0f}, 1.0f / 60.0f);
        float z = player->Transform().Position().z;
        // The ramp's height under the player: 3 m over 10 m gives 0.3 a metre. At z = 5 that is
        // 1.5; the clamp gives 0 before the ramp and 3 on the top.
        float surface = std::clamp(z, 0.0f, 10.0f) * 0.3f;
        worstBelowSurface = std::max(worstBelowSurface, surface - Feet());
        highest = std::max(highest, Feet());
    }
    EXPECT_GT(player->Transform().Position().z, 15.0f);
    EXPECT_NEAR(highest, 3.0f, 0.1f);
    EXPECT_TRUE(controller->IsGrounded());
    // The capsule's round bottom touches a slope off its lowest point; never more than that.
    EXPECT_LT(worstBelowSurface, 0.05f);
}

TEST_F(CharacterTest, WalksDownARampKeepingItsFeetOnIt) {
    Ground();
    Ramp(10.0f, 3.0f);
    auto controller = Character({0.0f, 3.0f, 15.0f});
    // Standing still first lets the capsule settle on the top, so a frame without contact at the
    // start is not counted as airborne.
    Walk(*controller, {0.0f, 0.0f, 0.0f}, 0.3f);
    int airborne = 0;
    for (int i = 0; i < 5 * 60; ++i) {
        Walk(*controller, {0.0f, 0.0f, -5.0f}, 1.0f / 60.0f);
        if (!controller->IsGrounded()) ++airborne;
        float z = player->Transform().Position().z;
        float surface = std::clamp(z, 0.0f, 10.0f) * 0.3f;
        ASSERT_GT(Feet(), surface - 0.05f) << "at z " << z;
    }
    EXPECT_LT(player->Transform().Position().z, -5.0f);
    EXPECT_EQ(airborne, 0) << "walking down a walkable slope never leaves the ground";
    EXPECT_NEAR(Feet(), 0.0f, 0.05f);
}

TEST_F(CharacterTest, StepsOntoLowLedgesButNotHighOnesOrSteepSlopes) {
    struct Case {
        const char* name;
        float ledge;
        float slope;  // degrees; 0 for a box ledge
        bool climbs;
    };
    const Case cases[] = {
        {"low ledge", 0.25f, 0.0f, true},
        {"high ledge", 0.6f, 0.0f, false},
        {"steep slope", 0.0f, 60.0f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a clean world; otherwise the ledge of the case before would still
        // stand in the walker's way.
        SetUp();
        Ground();
        if (c.slope > 0) {
            // Dividing the height by the tangent gives the length for the wanted angle: 3 / tan
            // 60° is about 1.73 m.
            Ramp(3.0f / std::tan(glm::radians(c.slope)), 3.0f);
        } else {
            // Centred at half its height, the box has its top at exactly the ledge height. Its
            // near face is at z = 1, as it is 10 deep around z = 6.
            Box("Ledge", {0.0f, c.ledge / 2, 6.0f}, {10.0f, c.ledge, 10.0f});
        }
        // The falling speed belongs to the fixture and is not touched by SetUp, so it would carry
        // over from the previous case.
        fall = 0.0f;
        auto controller = Character({0.0f, 0.0f, -2.0f});
        float lowest = Walk(*controller, {0.0f, 0.0f, 3.0f}, 3.0f);
        EXPECT_GT(lowest, -0.02f);
        if (c.climbs) {
            EXPECT_GT(player->Transform().Position().z, 3.0f);
            EXPECT_NEAR(Feet(), c.ledge, 0.05f);
        } else {
            // The ledge begins at z = 1 and the slope at z = 0, while an unhindered walk would end
            // near z = 7. On the slope the height check is the stricter one, since z = 1.5 there
            // would already be about 2.6 m up.
            EXPECT_LT(player->Transform().Position().z, 1.5f);
            EXPECT_LT(Feet(), 0.3f);
        }
        TearDown();
    }
}

TEST_F(CharacterTest, AWallStopsTheWalkAndASlantedMoveSlidesAlongIt) {
    Ground();
    Box("Wall", {0.0f, 1.5f, 3.0f}, {20.0f, 3.0f, 1.0f});
    auto controller = Character({0.0f, 0.0f, 0.0f});
    // Unhindered, this would end at x = 4 and z = 8. The wall may take away the z part alone, so
    // most of the sideways distance has to remain.
    Walk(*controller, {2.0f, 0.0f, 4.0f}, 2.0f);
    // The wall's face is at z = 2.5; the capsule's radius keeps the centre 0.5 before it.
    EXPECT_LT(player->Transform().Position().z, 2.0f + 0.01f);
    EXPECT_GT(player->Transform().Position().z, 1.9f);
    EXPECT_GT(player->Transform().Position().x, 3.0f) << "slides sideways along the wall";
    EXPECT_TRUE(controller->Flags() & CollisionFlagsBelow);
}

TEST_F(CharacterTest, AFallingCharacterLandsAndIsGroundedOnlyThen) {
    Ground();
    auto controller = Character({0.0f, 5.0f, 0.0f});
    Walk(*controller, {0.0f, 0.0f, 0.0f}, 0.2f);
    EXPECT_FALSE(controller->IsGrounded());
    // Falling fast: 20 m/s covers far more than the capsule in a frame.
    fall = -20.0f;
    // The lowest point matters as well as the last one: a character that sank through and was
    // lifted back later would still end at height 0.
    float lowest = Walk(*controller, {0.0f, 0.0f, 0.0f}, 1.0f);
    EXPECT_TRUE(controller->IsGrounded());
    EXPECT_GT(lowest, -0.01f);
    EXPECT_NEAR(Feet(), 0.0f, 0.05f);
}

TEST_F(CharacterTest, ACharacterPlacedIntoTheGroundIsPushedOut) {
    Ground();
    auto controller = Character({0.0f, -0.4f, 0.0f});
    // The lowest height is not checked here, because the walk begins with the feet 0.4 m under the
    // surface.
    Walk(*controller, {0.0f, 0.0f, 1.0f}, 0.5f);
    EXPECT_NEAR(Feet(), 0.0f, 0.05f);
    EXPECT_TRUE(controller->IsGrounded());
}

TEST_F(CharacterTest, ACarDrivesIntoTheCharacterRatherThanThroughIt) {
    Ground();
    // The controller is never moved in this test, so its standing capsule alone has to hold back
    // the car, which starts at z = 0 and drives towards +Z.
    auto controller = Character({0.0f, 0.0f, 8.0f});
    Car car = MakeCar({0.0f, 0.35f, 0.0f});
    car.Drive(800.0f);
    Run(3.0f);
    EXPECT_LT(car.T().Position().z, 8.0f - 2.0f);
}

}  // namespace
}  // namespace physics_test
