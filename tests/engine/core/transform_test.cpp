/*
 * Pins down how Transform turns, composes through parents, moves and orders its children. The
 * fixture resets the scene around each test, so objects from one test are not found by the next.
 * Most expected vectors come from quarter turns, where an axis lands on another axis and can be
 * checked by hand.
 */
#include <gtest/gtest.h>

#include <glm/gtc/epsilon.hpp>

#include "engine/core/game_object.hpp"
#include "engine/core/transform.hpp"
#include "tests/engine/core/probe.hpp"

using engine::GameObject;

namespace {

using TransformTest = probe::SceneTest;

// The tolerance is absolute and applies to each component separately.
void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float eps = 1e-4f) {
    EXPECT_TRUE(glm::all(glm::epsilonEqual(actual, expected, eps)))
        << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") vs (" << expected.x
        << ", " << expected.y << ", " << expected.z << ")";
}

TEST_F(TransformTest, EulerAnglesFollowTheLeftHandedYUpConvention) {
    struct Case {
        glm::vec3 euler;
        glm::vec3 forward, right, up;
    };
    // Angles are in degrees. The last row fixes the order: X turns up to (0, 0, 1), then Y turns
    // that to (1, 0, 0). With Y applied first, up would end at (0, 0, 1).
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
        {{0, 90, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},   // yaw right
        {{90, 0, 0}, {0, -1, 0}, {1, 0, 0}, {0, 0, 1}},   // pitch down
        {{0, 0, 90}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}},   // roll: right goes up
        {{90, 90, 0}, {0, -1, 0}, {0, 0, -1}, {1, 0, 0}}, // Z, X, then Y
    };
    auto go = GameObject::Create("T");
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.euler.x << "," << c.euler.y << "," << c.euler.z);
        go->Transform().SetEulerAngles(c.euler);
        ExpectNear(go->Transform().Forward(), c.forward);
        ExpectNear(go->Transform().Right(), c.right);
        ExpectNear(go->Transform().Up(), c.up);
    }
}

TEST_F(TransformTest, EulerAnglesReadBackAsWritten) {
    const glm::vec3 angles[] = {{10, 20, 30}, {350, 5, 180}, {45, 270, 1}, {0, 359, 0}, {80, 0, 300}};
    for (const auto& a : angles) {
        auto q = engine::EulerToQuaternion(a);
        auto back = engine::QuaternionToEuler(q);
        // Compare as rotations: several angle triples name the same rotation.
        EXPECT_NEAR(std::abs(glm::dot(engine::EulerToQuaternion(back), q)), 1.0f, 1e-5f);
        // The triples themselves return too, because no pitch here reaches straight up or down and
        // the results stay within 0 to 360: 350 must not come back as -10.
        ExpectNear(back, a, 1e-2f);
    }
}

TEST_F(TransformTest, WorldValuesComposeThroughParents) {
    auto parent = GameObject::Create("P");
    auto child = GameObject::Create("C", parent);
    parent->Transform().SetPosition({10, 0, 0});
    parent->Transform().SetEulerAngles({0, 90, 0});
    parent->Transform().SetLocalScale({2, 2, 2});
    child->Transform().SetLocalPosition({0, 0, 1});

    // The local point (0, 0, 1) is scaled to (0, 0, 2), turned to (2, 0, 0), then moved by (10, 0,
    // 0).
    ExpectNear(child->Transform().Position(), {12, 0, 0});
    ExpectNear(child->Transform().Forward(), {1, 0, 0});
    ExpectNear(child->Transform().LossyScale(), {2, 2, 2});
    ExpectNear(parent->Transform().InverseTransformPoint({12, 0, 0}), {0, 0, 1});

    child->Transform().SetPosition({10, 4, 0});
    // The world offset (0, 4, 0) lies on the yaw axis, so only the scale of 2 is divided out.
    ExpectNear(child->Transform().LocalPosition(), {0, 2, 0});

    // Keeping the world pose across a change of parent.
    child->Transform().SetParent(nullptr);
    ExpectNear(child->Transform().Position(), {10, 4, 0});
    ExpectNear(child->Transform().Forward(), {1, 0, 0});
    ExpectNear(child->Transform().LocalScale(), {2, 2, 2});
    // Passing false keeps the local values instead, so the world pose changes.
    child->Transform().SetParent(&parent->Transform(), false);
    ExpectNear(child->Transform().LocalPosition(), {10, 4, 0});
}

TEST_F(TransformTest, MovesAndTurns) {
    auto go = GameObject::Create("T");
    auto& t = go->Transform();
    t.SetEulerAngles({0, 90, 0});
    t.Translate({0, 0, 2});  // along its own forward
    ExpectNear(t.Position(), {2, 0, 0});
    t.Translate({0, 0, 2}, engine::Space::World);
    ExpectNear(t.Position(), {2, 0, 2});
    t.LookAt({2, 0, -5});
    ExpectNear(t.Forward(), {0, 0, -1});
    ExpectNear(t.Up(), {0, 1, 0});
    t.SetPosition({1, 0, 0});
    // A positive turn about Y takes +X to -Z, the same sense as yaw in the Euler table.
    t.RotateAround({0, 0, 0}, {0, 1, 0}, 90);
    ExpectNear(t.Position(), {0, 0, -1});
}

TEST_F(TransformTest, SiblingOrderAndPaths) {
    auto root = GameObject::Create("Root");
    auto a = GameObject::Create("A", root);
    auto b = GameObject::Create("B", root);
    GameObject::Create("Leaf", b);
    EXPECT_EQ(b->Transform().GetSiblingIndex(), 1u);
    b->Transform().SetAsFirstSibling();
    EXPECT_EQ(&root->Transform().GetChild(0), &b->Transform());
    // Moving B to the front pushes A from index 0 to 1.
    EXPECT_EQ(a->Transform().GetSiblingIndex(), 1u);
    ASSERT_NE(root->Transform().Find("B/Leaf"), nullptr);
    EXPECT_EQ(root->Transform().Find("B/Leaf")->Root().GameObject().Name(), "Root");
    EXPECT_EQ(root->Transform().Find("A/Leaf"), nullptr);
    EXPECT_THROW(root->Transform().GetChild(2), std::out_of_range);
}

}  // namespace
