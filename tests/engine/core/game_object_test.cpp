/*
 * Checks which lifecycle calls reach components, and in what order, as objects are created,
 * switched on and off, moved and destroyed outside a frame loop. Probes append their name and the
 * moment to a journal owned by the fixture, and tests compare it with the expected list. Scenarios
 * that need nothing but a journal are rows of a table run by one parameterised test. The others
 * cover lookups, handles to destroyed objects, live counts, ownership and logged errors.
 * Destruction takes effect at once here, so its results are checked on the next line.
 */
#include <gtest/gtest.h>

#include "engine/core/build_scope.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/object_template.hpp"
#include "engine/core/object_utils.hpp"
#include "engine/core/transform.hpp"
#include "tests/engine/core/probe.hpp"

using engine::GameObject;
using engine::Object;
using engine::Ref;
using probe::Journal;
using probe::Probe;

namespace {

// Two empty components that differ only in type, which is all the lookup tests need.
class Marker : public engine::Component {};
class OtherMarker : public engine::Component {};

using GameObjectTest = probe::SceneTest;

// Without a frame loop nothing is deferred: the moments that need a loop (Start, Update) are in
// the app tests.
struct ImmediateCase {
    // Becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores, as GoogleTest requires.
    const char* name;
    std::function<void(Journal&)> scenario;
    Journal expected;
};

class ImmediateLifecycle : public probe::SceneTest,
                           public ::testing::WithParamInterface<ImmediateCase> {};

TEST_P(ImmediateLifecycle, CallsMomentsInOrder) {
    // The journal is compared once the scenario has returned, so calls made when a BuildScope
    // closes or local handles go away are included.
    GetParam().scenario(journal);
    EXPECT_EQ(journal, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ImmediateLifecycle,
    ::testing::Values(
        ImmediateCase{"ActiveObject",
                      [](Journal& j) {
                          auto go = GameObject::Create("A");
                          // Added to an active object outside a BuildScope, the component gets
                          // Awake and OnEnable within this call.
                          go->AddComponent<Probe>(j, "A");
                          Object::Destroy(go);
                      },
                      {"A.Awake", "A.OnEnable", "A.OnDisable", "A.OnDestroy"}},
        ImmediateCase{"InactiveObjectNeverActivatedIsNotAwokenNorDestroyedAsLifecycle",
                      [](Journal& j) {
                          auto go = GameObject::Create("A");
                          go->SetActive(false);
                          go->AddComponent<Probe>(j, "A");
                          // A component that was never awoken gets no OnDestroy either, so the
                          // journal stays empty.
                          Object::Destroy(go);
                      },
                      {}},
        ImmediateCase{"AddedToInactiveObjectAwakesOnActivation",
                      [](Journal& j) {
                          auto parent = GameObject::Create("P");
                          parent->SetActive(false);
                          // The child is active itself but sits under an inactive parent, which is
                          // enough to hold Awake back.
                          auto child = GameObject::Create("C", parent);
                          child->AddComponent<Probe>(j, "C");
                          // A marker written by the test: it shows that nothing was called before
                          // the activation.
                          j.push_back("activate");
                          parent->SetActive(true);
                      },
                      {"activate", "C.Awake", "C.OnEnable"}},
        ImmediateCase{"DisabledComponentIsAwokenButNotEnabled",
                      [](Journal& j) {
                          auto go = GameObject::Create("A");
                          {
                              // Holds Awake back until the block ends, by which time the component
                              // is already disabled. Without it OnEnable would be recorded before
                              // SetEnabled(false) ran.
                              engine::BuildScope scope;
                              go->AddComponent<Probe>(j, "A")->SetEnabled(false);
                          }
                          j.push_back("enable");
                          go->GetComponent<Probe>()->SetEnabled(true);
                          go->GetComponent<Probe>()->SetEnabled(false);
                      },
                      {"A.Awake", "enable", "A.OnEnable", "A.OnDisable"}},
        ImmediateCase{"ParentToggledCascadesParentFirst",
                      [](Journal& j) {
                          auto p = GameObject::Create("P");
                          p->AddComponent<Probe>(j, "P1");
                          p->AddComponent<Probe>(j, "P2");
                          auto c1 = GameObject::Create("C1", p);
                          c1->AddComponent<Probe>(j, "C1");
                          auto g = GameObject::Create("G", c1);
                          g->AddComponent<Probe>(j, "G");
                          auto c2 = GameObject::Create("C2", p);
                          c2->AddComponent<Probe>(j, "C2");
                          auto off = GameObject::Create("Off", p);
                          off->SetActive(false);
                          off->AddComponent<Probe>(j, "Off");
                          // Drops the entries from building the tree, leaving only the two
                          // switches to compare.
                          j.clear();
                          // An object's components go first, in the order they were added, then
                          // its children, each with its whole subtree before the next: P1, P2, C1,
                          // G, C2. "Off" is inactive on its own account, so neither switch of the
                          // parent reaches its probe.
                          p->SetActive(false);
                          j.push_back("on");
                          p->SetActive(true);
                      },
                      {"P1.OnDisable", "P2.OnDisable", "C1.OnDisable", "G.OnDisable",
                       "C2.OnDisable", "on", "P1.OnEnable", "P2.OnEnable", "C1.OnEnable",
                       "G.OnEnable", "C2.OnEnable"}},
        ImmediateCase{"DestroyTreeDisablesAllThenDestroysParentFirst",
                      [](Journal& j) {
                          auto p = GameObject::Create("P");
                          p->AddComponent<Probe>(j, "P");
                          auto c = GameObject::Create("C", p);
                          c->AddComponent<Probe>(j, "C");
                          j.clear();
                          // Two passes over the tree: every component is disabled before the first
                          // OnDestroy, so no OnDestroy runs while another part of the tree is
                          // still enabled.
                          Object::Destroy(p);
                      },
                      {"P.OnDisable", "C.OnDisable", "P.OnDestroy", "C.OnDestroy"}},
        ImmediateCase{"DestroyInAwake",
                      [](Journal& j) {
                          auto go = GameObject::Create("A");
                          // Leaves time to install the action before Awake. Locals are destroyed
                          // in reverse order, so the scope closes, and Awake runs, while the
                          // handle to the object still exists.
                          engine::BuildScope scope;
                          auto probe = go->AddComponent<Probe>(j, "A");
                          // Destroying the object from its own Awake skips OnEnable, and with it
                          // OnDisable. OnDestroy still comes because the component was awoken.
                          probe->actions["Awake"] = [](Probe& self) {
                              Object::Destroy(engine::RefTo(self.GameObject()));
                          };
                      },
                      {"A.Awake", "A.OnDestroy"}},
        ImmediateCase{"DeactivateInOnEnableStopsTheCascade",
                      [](Journal& j) {
                          auto go = GameObject::Create("A");
                          // Adding to an inactive object delays Awake, so the action is in place
                          // before the activation below.
                          go->SetActive(false);
                          go->AddComponent<Probe>(j, "A1")->actions["OnEnable"] =
                              [](Probe& self) { self.GameObject().SetActive(false); };
                          go->AddComponent<Probe>(j, "A2");
                          // A1 switches the object off during its own OnEnable. It gets its
                          // OnDisable, and the cascade stops before A2, which is not even awoken.
                          go->SetActive(true);
                      },
                      {"A1.Awake", "A1.OnEnable", "A1.OnDisable"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameObjectTest, BuildScopeAwakesAfterTheWiring) {
    // The probe is declared outside the block so that its state can be checked after the scope has
    // closed.
    Ref<Probe> made;
    {
        engine::BuildScope scope;
        auto go = GameObject::Create("A");
        made = go->AddComponent<Probe>(journal, "A");
        // Set after AddComponent has returned. Without the scope Awake would already have run and
        // missed the value.
        made->wired = "partner";
        EXPECT_TRUE(journal.empty());
    }
    EXPECT_EQ(made->wiredAtAwake, "partner");
    EXPECT_EQ(journal, (Journal{"A.Awake", "A.OnEnable"}));

    // The function runs once for each copy and builds it under the root it is given. It captures
    // the test's journal by reference, so the template must not be used after the test ends.
    engine::ObjectTemplate row("Row", [&](GameObject& root) {
        auto label = GameObject::Create("Label", &root);
        label->AddComponent<Probe>(journal, "Label")->wired = "text";
    });
    auto copy1 = row.Instantiate();
    auto copy2 = row.Instantiate();
    EXPECT_NE(copy1, copy2);
    auto label = copy2->GetComponentInChildren<Probe>();
    ASSERT_TRUE(label);
    // The builder sets the text after adding the component and opens no scope of its own, so
    // Instantiate has to hold Awake back until the builder is done.
    EXPECT_EQ(label->wiredAtAwake, "text");
    EXPECT_EQ(copy2->Transform().Find("Label")->GameObject().Name(), "Label");
}

TEST_F(GameObjectTest, LookUpsOnSelfChildrenAndParents) {
    auto root = GameObject::Create("Root");
    auto rootMarker = root->AddComponent<Marker>();
    auto a = GameObject::Create("A", root);
    auto aMarker = a->AddComponent<Marker>();
    // The tree is a chain, Root, A, Hidden, with the last one inactive; it carries both marker
    // types.
    auto hidden = GameObject::Create("Hidden", a);
    hidden->SetActive(false);
    auto hiddenOther = hidden->AddComponent<OtherMarker>();
    auto hiddenMarker = hidden->AddComponent<Marker>();

    EXPECT_EQ(root->GetComponent<Marker>(), rootMarker);
    EXPECT_FALSE(root->GetComponent<OtherMarker>());
    EXPECT_EQ(root->GetComponent<engine::Transform>().Get(), &root->Transform());

    // Inactive objects are skipped by default, so only Root and A count. Passing true adds Hidden,
    // last because the search goes from the top down.
    EXPECT_EQ(root->GetComponentsInChildren<Marker>().size(), 2u);
    auto all = root->GetComponentsInChildren<Marker>(true);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[2], hiddenMarker);
    EXPECT_FALSE(root->GetComponentInChildren<OtherMarker>());
    EXPECT_EQ(root->GetComponentInChildren<OtherMarker>(true), hiddenOther);

    // The search upwards begins at the object itself, so its own marker is found before A's.
    EXPECT_EQ(hidden->GetComponentInParent<Marker>(), hiddenMarker);
    EXPECT_EQ(hiddenOther->GetComponent<Marker>(), hiddenMarker);
    // With its own marker gone, the same lookup moves on up to A.
    Object::Destroy(hiddenMarker);
    EXPECT_EQ(hidden->GetComponentInParent<Marker>(), aMarker);
    EXPECT_EQ(hidden->GetComponents<Marker>().size(), 0u);
}

TEST_F(GameObjectTest, ImmediateDestroyOutsideTheLoop) {
    // The rest depends on this: outside the loop Destroy acts at once, so the handles can be
    // checked on the next line.
    ASSERT_FALSE(Object::IsPlaying());
    auto parent = GameObject::Create("P");
    auto child = GameObject::Create("C", parent);
    auto probe = child->AddComponent<Probe>(journal, "C");
    // Taken while the probe is alive; a token kept by other code must still learn of the
    // destruction.
    auto token = probe->DestroyCancellationToken();
    // A handle of the base type, to show that destruction is seen through every handle to the
    // object, whatever its type.
    Ref<engine::Component> asComponent = probe;

    engine::ObjectUtils::Destroy(parent);
    EXPECT_FALSE(parent);
    EXPECT_TRUE(parent == nullptr);
    EXPECT_FALSE(child);
    EXPECT_FALSE(asComponent);  // "a destroyed one counts as none"
    EXPECT_TRUE(token.IsCancellationRequested());
    EXPECT_TRUE(engine::SceneManager::ActiveScene().RootGameObjects().empty());
    EXPECT_EQ(journal.back(), "C.OnDestroy");
    // The handle already counts as empty, and the journal must not gain a second OnDestroy.
    Object::Destroy(parent);  // a second destroy does nothing
    EXPECT_EQ(journal.back(), "C.OnDestroy");
}

TEST_F(GameObjectTest, TheLiveCountFollowsDestructionAndFreedMemory) {
    // Counts are compared with this starting value, so objects that exist already do not matter.
    const std::size_t before = Object::LiveCount();
    auto parent = GameObject::Create("P");  // a game object and its transform
    // Measured rather than written as a number, so the test holds even if a game object comes to
    // consist of more parts.
    const std::size_t one = Object::LiveCount() - before;
    ASSERT_GT(one, 0u);
    auto child = GameObject::Create("C", parent);
    EXPECT_EQ(Object::LiveCount(), before + 2 * one);
    Ref<GameObject> kept = child;
    Object::Destroy(parent);  // destroyed though a handle still holds its memory
    // The count falls on destruction, not when memory is freed: "kept" still holds the child, yet
    // both objects are gone from it.
    EXPECT_EQ(Object::LiveCount(), before);
    struct Plain : Object {};
    {
        // The other way down: this object is not destroyed explicitly, and the count drops when
        // its last handle goes out of scope.
        auto plain = engine::MakeObject<Plain>();
        EXPECT_EQ(Object::LiveCount(), before + 1);
    }  // freed without Destroy
    EXPECT_EQ(Object::LiveCount(), before);
}

TEST_F(GameObjectTest, RemovingAComponentKeepsTheObject) {
    auto go = GameObject::Create("A");
    auto probe = go->AddComponent<Probe>(journal, "A");
    auto marker = go->AddComponent<Marker>();
    Object::Destroy(probe);
    EXPECT_TRUE(go);
    EXPECT_FALSE(go->GetComponent<Probe>());
    EXPECT_EQ(go->Components().size(), 2u);  // Transform and Marker
    EXPECT_EQ(journal, (Journal{"A.Awake", "A.OnEnable", "A.OnDisable", "A.OnDestroy"}));

    engine::LogCapture log;
    // A transform cannot be removed on its own. The request is refused with a logged error and the
    // object keeps its transform.
    Object::Destroy(Ref<engine::Transform>(go->GetComponent<engine::Transform>()));
    EXPECT_TRUE(go->GetComponent<engine::Transform>());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "cannot be destroyed apart from its GameObject"));
}

TEST_F(GameObjectTest, ReparentingChangesActivationAndOwnership) {
    auto off = GameObject::Create("Off");
    off->SetActive(false);
    auto go = GameObject::Create("A");
    go->AddComponent<Probe>(journal, "A");
    auto& scene = engine::SceneManager::ActiveScene();
    ASSERT_EQ(scene.RootGameObjects().size(), 2u);

    // Moving under an inactive parent disables the probe but leaves the object's own flag set,
    // which is why ActiveSelf still holds. The object also leaves the scene's list of roots.
    go->Transform().SetParent(&off->Transform());
    EXPECT_FALSE(go->ActiveInHierarchy());
    EXPECT_TRUE(go->ActiveSelf());
    EXPECT_EQ(scene.RootGameObjects().size(), 1u);
    // A null parent makes it a root again. The journal shows a second OnEnable without a second
    // Awake, since a component is awoken once.
    go->Transform().SetParent(nullptr);
    EXPECT_TRUE(go->ActiveInHierarchy());
    EXPECT_EQ(journal, (Journal{"A.Awake", "A.OnEnable", "A.OnDisable", "A.OnEnable"}));
    // An object cannot be its own parent, nor, as tried next, a child of its own child; either
    // would close a loop in the hierarchy.
    EXPECT_THROW(off->Transform().SetParent(&off->Transform()), std::invalid_argument);
    auto child = GameObject::Create("C", go);
    EXPECT_THROW(go->Transform().SetParent(&child->Transform()), std::invalid_argument);

    // Observes the memory without holding it. After the Reset below the test owns no handle to the
    // child, so just the hierarchy keeps it alive.
    auto weak = std::weak_ptr<GameObject>(child.Shared());
    child.Reset();
    Object::Destroy(go);
    EXPECT_TRUE(weak.expired());  // children are owned through the hierarchy, freed with it
}

TEST_F(GameObjectTest, FailuresInLifecycleMomentsAreLogged) {
    engine::LogCapture log;
    auto go = GameObject::Create("Broken");
    auto probe = go->AddComponent<Probe>(journal, "A");
    // The error must not escape through SetActive. It is caught and logged with the object's name,
    // the component's type and the moment.
    probe->actions["OnDisable"] = [](Probe&) { throw std::runtime_error("boom"); };
    go->SetActive(false);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "Unhandled error in Broken (probe::Probe).OnDisable: boom"));
    // The failed OnDisable does not undo the switch: the component still counts as inactive.
    EXPECT_FALSE(probe->IsActiveAndEnabled());
}

}  // namespace
