/*
 * Drives small scenes through the frame loop and checks when component moments run, how the clock
 * moves and when the loop ends. The table cases write calls and frame marks into one journal, and
 * a single parameterized test compares it whole with an expected list, so an extra, lost or
 * swapped call fails. Probes supply the entries; their named actions let a case act from inside a
 * moment, such as destroying its own object during Update. The later tests read the loop, the
 * clock and the update list directly, covering hooks, fixed steps, timeouts and quitting.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/async/main_thread.hpp"
#include "engine/core/application.hpp"
#include "engine/core/build_scope.hpp"
#include "engine/core/object_utils.hpp"
#include "engine/core/player_loop.hpp"
#include "engine/core/transform.hpp"
#include "tests/engine/app/loop_fixture.hpp"

using engine::GameObject;
using engine::Object;
using engine::Ref;
using probe::Journal;
using probe::Probe;

namespace {

// Each scenario drives the loop itself; frames are marked in the journal as "#1", "#2", ...
struct LoopCase {
    // Becomes part of the test's name through the generator at the end of the table, so it must be
    // unique there and hold just letters, digits or underscores, as GoogleTest requires.
    const char* name;
    // Builds the scene and runs the frames. It may clear the journal after the setup, so that the
    // expected list starts at the frame of interest.
    std::function<void(Journal&, engine::FrameLoop&)> scenario;
    // The complete journal after the scenario, in exact order, frame marks included.
    Journal expected;
};

// Runs the given number of frames and writes a mark before each, so entries after "#2" and before
// "#3" come from frame 2 or from what the scenario did between the two.
void Frames(Journal& j, engine::FrameLoop& loop, int count) {
    for (int i = 0; i < count; ++i) {
        // The count holds the frames already begun, so the frame about to run is one higher: a
        // fresh clock gives "#1". Numbering goes on across calls and is not affected by clearing
        // the journal.
        std::string mark = std::to_string(engine::Time::FrameCount() + 1);
        j.push_back(mark.insert(0, 1, '#'));
        loop.RunFrame(0.01);
    }
}

// LoopTest is already a GoogleTest fixture, so just the parameter interface is added;
// TestWithParam would bring in a second Test base.
class LoopLifecycle : public probe::LoopTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(LoopLifecycle, CallsMomentsInOrder) {
    GetParam().scenario(journal, *loop);
    EXPECT_EQ(journal, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, LoopLifecycle,
    ::testing::Values(
        LoopCase{"CreatedActive",
                 [](Journal& j, engine::FrameLoop& loop) {
                     // Awake and OnEnable run inside AddComponent because the object is active, so
                     // they stand before "#1". Start waits for the first frame and is not repeated
                     // in the second.
                     auto go = GameObject::Create("A");
                     go->AddComponent<Probe>(j, "A");
                     Frames(j, loop, 2);
                     Object::Destroy(go);
                     j.push_back("destroy requested");
                     EXPECT_TRUE(go);  // deferred to the end of the next frame
                     Frames(j, loop, 1);
                     // The handle is still held here, yet it tests false once its object is
                     // destroyed.
                     EXPECT_FALSE(go);
                 },
                 {"A.Awake", "A.OnEnable", "#1", "A.Start", "A.Update", "A.LateUpdate", "#2",
                  "A.Update", "A.LateUpdate", "destroy requested", "#3", "A.OnDisable",
                  "A.OnDestroy"}},
        LoopCase{"CreatedInactiveThenActivated",
                 [](Journal& j, engine::FrameLoop& loop) {
                     auto go = GameObject::Create("A");
                     // Must come before AddComponent: on an active object Awake would run at once.
                     // Here it is held back through frame 1 and runs inside SetActive(true), ahead
                     // of "#2".
                     go->SetActive(false);
                     go->AddComponent<Probe>(j, "A");
                     Frames(j, loop, 1);
                     go->SetActive(true);
                     Frames(j, loop, 1);
                 },
                 {"#1", "A.Awake", "A.OnEnable", "#2", "A.Start", "A.Update", "A.LateUpdate"}},
        LoopCase{"ComponentDisabledStartsWhenFirstEnabled",
                 [](Journal& j, engine::FrameLoop& loop) {
                     auto go = GameObject::Create("A");
                     Ref<Probe> probe;
                     {
                         // Holds Awake and OnEnable back until the scope closes. By then the probe
                         // is disabled, so it gets Awake alone; without the scope OnEnable would
                         // already have run inside AddComponent.
                         engine::BuildScope scope;
                         probe = go->AddComponent<Probe>(j, "A");
                         probe->SetEnabled(false);
                     }
                     Frames(j, loop, 1);
                     // Enabling calls OnEnable at once, but Start still waits for the next frame.
                     probe->SetEnabled(true);
                     Frames(j, loop, 1);
                     probe->SetEnabled(false);
                     Frames(j, loop, 1);
                 },
                 {"A.Awake", "#1", "A.OnEnable", "#2", "A.Start", "A.Update", "A.LateUpdate",
                  "A.OnDisable", "#3"}},
        LoopCase{"ParentToggledDoesNotAwakeOrStartAgain",
                 [](Journal& j, engine::FrameLoop& loop) {
                     auto p = GameObject::Create("P");
                     // Keeps Update and LateUpdate out of the journal, leaving the moments this
                     // case is about.
                     p->AddComponent<Probe>(j, "P")->recordUpdates = false;
                     auto c = GameObject::Create("C", p);
                     c->AddComponent<Probe>(j, "C")->recordUpdates = false;
                     Frames(j, loop, 1);
                     // Switching the parent reaches the child too, parent first. Switching back
                     // repeats OnEnable for both, but neither Awake nor Start.
                     p->SetActive(false);
                     Frames(j, loop, 1);
                     p->SetActive(true);
                     Frames(j, loop, 1);
                 },
                 {"P.Awake", "P.OnEnable", "C.Awake", "C.OnEnable", "#1", "P.Start", "C.Start",
                  "P.OnDisable", "C.OnDisable", "#2", "P.OnEnable", "C.OnEnable", "#3"}},
        LoopCase{"AddedToInactiveObject",
                 [](Journal& j, engine::FrameLoop& loop) {
                     auto p = GameObject::Create("P");
                     p->SetActive(false);
                     // C itself was not switched off; its inactive parent alone delays its Awake
                     // until P is activated.
                     auto c = GameObject::Create("C", p);
                     c->AddComponent<Probe>(j, "C");
                     Frames(j, loop, 1);
                     p->SetActive(true);
                     Frames(j, loop, 1);
                 },
                 {"#1", "C.Awake", "C.OnEnable", "#2", "C.Start", "C.Update", "C.LateUpdate"}},
        LoopCase{"AddedDuringUpdateStartsNextFrame",
                 [](Journal& j, engine::FrameLoop& loop) {
                     auto go = GameObject::Create("A");
                     auto spawner = go->AddComponent<Probe>(j, "A");
                     // This mutes the journal entries, not the moment itself: the Update action
                     // below still runs.
                     spawner->recordUpdates = false;
                     spawner->actions["Update"] = [&j](Probe& self) {
                         // Adds B once: in frame 1 the object has one probe, in frame 2 it has
                         // two. B gets Awake and OnEnable at once, within A's Update, but its
                         // Start and first Update come in frame 2.
                         if (self.GameObject().GetComponents<Probe>().size() == 1)
                             self.GameObject().AddComponent<Probe>(j, "B");
                     };
                     Frames(j, loop, 2);
                 },
                 {"A.Awake", "A.OnEnable", "#1", "A.Start", "B.Awake", "B.OnEnable", "#2",
                  "B.Start", "B.Update", "B.LateUpdate"}},
        LoopCase{"DestroyDuringUpdate",
                 [](Journal& j, engine::FrameLoop& loop) {
                     auto go = GameObject::Create("A");
                     auto first = go->AddComponent<Probe>(j, "A1");
                     go->AddComponent<Probe>(j, "A2");
                     auto other = GameObject::Create("B");
                     other->AddComponent<Probe>(j, "B");
                     // Drops the Awake and OnEnable entries of the setup, so the expected list can
                     // start at "#1".
                     j.clear();
                     first->actions["Update"] = [](Probe& self) {
                         // Destruction is deferred to the end of the frame, after B's LateUpdate.
                         // Both probes are then disabled before either gets OnDestroy.
                         engine::ObjectUtils::Destroy(engine::RefTo(self.GameObject()));
                     };
                     Frames(j, loop, 2);
                 },
                 // A2 and the object get no more calls once destruction is pending.
                 {"#1", "A1.Start", "A2.Start", "B.Start", "A1.Update", "B.Update",
                  "B.LateUpdate", "A1.OnDisable", "A2.OnDisable", "A1.OnDestroy",
                  "A2.OnDestroy", "#2", "B.Update", "B.LateUpdate"}},
        LoopCase{"DestroyInAwake",
                 [](Journal& j, engine::FrameLoop& loop) {
                     auto go = GameObject::Create("A");
                     {
                         // Without the scope Awake would run inside AddComponent, before its
                         // action could be set.
                         engine::BuildScope scope;
                         go->AddComponent<Probe>(j, "A")->actions["Awake"] = [](Probe& self) {
                             // The pending object still gets OnEnable, but no Start or Update; it
                             // is torn down at the end of frame 1.
                             Object::Destroy(engine::RefTo(self.GameObject()));
                         };
                     }
                     Frames(j, loop, 2);
                 },
                 {"A.Awake", "A.OnEnable", "#1", "A.OnDisable", "A.OnDestroy", "#2"}},
        LoopCase{"DestroyedComponentOnly",
                 [](Journal& j, engine::FrameLoop& loop) {
                     auto go = GameObject::Create("A");
                     auto probe = go->AddComponent<Probe>(j, "A");
                     probe->recordUpdates = false;
                     Frames(j, loop, 1);
                     // Destroys the probe and leaves its object alive, as the two checks after the
                     // frame confirm.
                     Object::Destroy(probe);
                     Frames(j, loop, 1);
                     EXPECT_TRUE(go);
                     EXPECT_FALSE(probe);
                 },
                 {"A.Awake", "A.OnEnable", "#1", "A.Start", "#2", "A.OnDisable",
                  "A.OnDestroy"}},
        // The moments follow creation, not the tree: B was made first, then put under A.
        LoopCase{"CreationOrderNotTreeOrder",
                 [](Journal& j, engine::FrameLoop& loop) {
                     auto b = GameObject::Create("B");
                     b->AddComponent<Probe>(j, "B");
                     auto a = GameObject::Create("A");
                     a->AddComponent<Probe>(j, "A");
                     b->Transform().SetParent(&a->Transform());
                     // Both probes had Awake and OnEnable during the setup; the order within the
                     // frame is what counts here.
                     j.clear();
                     Frames(j, loop, 1);
                 },
                 {"#1", "B.Start", "A.Start", "B.Update", "A.Update", "B.LateUpdate", "A.LateUpdate"}},
        LoopCase{"ReenabledKeepsItsPlace",
                 [](Journal& j, engine::FrameLoop& loop) {
                     auto a = GameObject::Create("A");
                     a->AddComponent<Probe>(j, "A")->recordUpdates = false;
                     auto b = GameObject::Create("B");
                     b->AddComponent<Probe>(j, "B")->recordUpdates = false;
                     Frames(j, loop, 1);
                     // A sits out frame 2 and comes back before frame 3. It must still be called
                     // ahead of B rather than join the end of the pass.
                     a->SetActive(false);
                     Frames(j, loop, 1);
                     a->SetActive(true);
                     // Recording starts after the two preparing frames, so frame 3 alone shows the
                     // order.
                     for (auto* go : {a.Get(), b.Get()}) go->GetComponent<Probe>()->recordUpdates = true;
                     j.clear();
                     Frames(j, loop, 1);
                 },
                 {"#3", "A.Update", "B.Update", "A.LateUpdate", "B.LateUpdate"}},
        LoopCase{"DisabledByAnEarlierOneInTheSamePass",
                 [](Journal& j, engine::FrameLoop& loop) {
                     auto a = GameObject::Create("A");
                     auto first = a->AddComponent<Probe>(j, "A");
                     first->recordUpdates = false;
                     auto b = GameObject::Create("B");
                     b->AddComponent<Probe>(j, "B");
                     Frames(j, loop, 1);
                     // A's turn comes first, so B is switched off before its own Update and gets
                     // neither that nor LateUpdate in this frame. The handle is captured by value
                     // because the action is stored in the probe.
                     first->actions["Update"] = [b](Probe&) { b->SetActive(false); };
                     j.clear();
                     Frames(j, loop, 1);
                 },
                 {"#2", "B.OnDisable"}},
        LoopCase{"DestroyedAtOnceInItsOwnUpdate",
                 [](Journal& j, engine::FrameLoop& loop) {
                     auto a = GameObject::Create("A");
                     auto first = a->AddComponent<Probe>(j, "A");
                     auto b = GameObject::Create("B");
                     b->AddComponent<Probe>(j, "B")->recordUpdates = false;
                     Frames(j, loop, 1);
                     first->actions["Update"] = [](Probe& self) {
                         // Unlike Destroy, this runs OnDisable and OnDestroy inside the call,
                         // while the update pass is still on this probe. Frame 3 shows that the
                         // loop carries on without A.
                         Object::DestroyImmediate(engine::RefTo(self.GameObject()));
                     };
                     j.clear();
                     Frames(j, loop, 2);
                     EXPECT_FALSE(a);
                     EXPECT_TRUE(b);
                 },
                 {"#2", "A.Update", "A.OnDisable", "A.OnDestroy", "#3"}}),
    [](const auto& info) { return std::string(info.param.name); });

using FrameLoopTest = probe::LoopTest;

// Frame 1 sets up the routine and is then wiped from the journal; frame 2 is the one compared.
TEST_F(FrameLoopTest, OneFrameRunsItsPartsInTheDocumentedOrder) {
    auto go = GameObject::Create("A");
    auto probe = go->AddComponent<Probe>(journal, "A");
    probe->actions["FixedUpdate"] = [this](Probe&) { journal.push_back("A.FixedUpdate"); };
    probe->actions["Update"] = [this](Probe& self) {
        // Starts one routine, in frame 1, so that its NextFrame wait ends in frame 2, between
        // Update and LateUpdate.
        if (engine::Time::FrameCount() != 1) return;
        self.StartRoutine([this]() -> engine::Routine {
            co_await engine::NextFrame{};
            journal.push_back("routine.NextFrame");
            co_await engine::EndOfFrame{};
            journal.push_back("routine.EndOfFrame");
        });
    };
    loop->SetInputHook([this] { journal.push_back("input"); });
    loop->SetPhysicsHook([this] { journal.push_back("physics"); });
    loop->SetRenderHook([this] { journal.push_back("render"); });
    engine::MainThread::Post([this] { journal.push_back("posted"); });
    loop->Step(1, 0.02);
    journal.clear();
    // A posted call runs once, so it is posted again for the second frame, while the hooks stay
    // set.
    engine::MainThread::Post([this] { journal.push_back("posted"); });
    // 0.02 s is exactly one fixed step, so FixedUpdate and physics each appear once.
    loop->Step(1, 0.02);
    EXPECT_EQ(journal, (Journal{"posted", "input", "A.FixedUpdate", "physics", "A.Update",
                                "routine.NextFrame", "A.LateUpdate", "render",
                                "routine.EndOfFrame"}));
}

// A class without its own Update is called once, then no more, even after it runs again.
class NoUpdates : public engine::Component {};

TEST_F(FrameLoopTest, ComponentsWithoutAnUpdateLeaveThePass) {
    auto go = GameObject::Create("A");
    auto idle = go->AddComponent<NoUpdates>();
    go->AddComponent<Probe>(journal, "A")->recordUpdates = false;
    loop->RunFrame(0.01);
    // The one entry left is the probe: it has an Update of its own, even though its recording is
    // off.
    EXPECT_EQ(engine::PlayerLoop::UpdateListSize(), 1u);
    idle->SetEnabled(false);
    idle->SetEnabled(true);
    loop->RunFrame(0.01);
    EXPECT_EQ(engine::PlayerLoop::UpdateListSize(), 1u);
    // Takes the probe off the list at once, with no frame in between.
    Object::DestroyImmediate(go);
    EXPECT_EQ(engine::PlayerLoop::UpdateListSize(), 0u);
}

TEST_F(FrameLoopTest, FixedStepsPerFrame) {
    struct Case {
        double delta;
        int frames;
        // Fixed steps summed over all frames of the case. For 0.05 twice, the first frame makes 2
        // steps and leaves 0.01; the second has 0.06 and makes 3, so 5 in all.
        int expected;
    };
    // 0.01 twice makes one step; a 1 s hitch is cut to 1/3 s (16 steps).
    const Case cases[] = {{0.1, 1, 5}, {0.01, 1, 0}, {0.01, 2, 1}, {0.05, 2, 5}, {1.0, 1, 16},
                          {0.02, 50, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " x " << c.delta);
        // The cases share one loop, so scene and clock are reset to keep one case from affecting
        // the next.
        engine::SceneManager::Reset();
        engine::Time::Reset();
        auto probe = GameObject::Create("A")->AddComponent<Probe>(journal, "A");
        loop->Step(c.frames, c.delta);
        EXPECT_EQ(probe->fixedUpdates, c.expected);
        // A fixed step has the same length whatever the frame's delta, even in the 1 s case.
        for (float d : probe->fixedDeltas) EXPECT_FLOAT_EQ(d, 0.02f);
    }
    EXPECT_FALSE(engine::Time::InFixedTimeStep());
    // This is the frame delta of the table's last row, so it has to change if that row does.
    EXPECT_FLOAT_EQ(engine::Time::DeltaTime(), 0.02f);
}

TEST_F(FrameLoopTest, ClockAdvancesWithTheDrivenDelta) {
    loop->Step(4, 0.25);
    EXPECT_EQ(engine::Time::FrameCount(), 4);
    EXPECT_FLOAT_EQ(engine::Time::DeltaTime(), 0.25f);
    EXPECT_FLOAT_EQ(engine::Time::GameTime(), 1.0f);
    EXPECT_FLOAT_EQ(engine::Time::UnscaledTime(), 1.0f);
    // Scaling affects game time alone: the next 0.25 s adds 0.125 to it, giving 1.125, while
    // unscaled time gains the full 0.25.
    engine::Time::SetTimeScale(0.5f);
    loop->Step(1, 0.25);
    EXPECT_FLOAT_EQ(engine::Time::GameTime(), 1.125f);
    EXPECT_FLOAT_EQ(engine::Time::UnscaledTime(), 1.25f);
    EXPECT_TRUE(engine::Application::IsPlaying());
}

TEST_F(FrameLoopTest, RunUntilHandlesRepliesAsTheyArriveAndTimesOut) {
    // Shared ownership keeps the flag alive for the worker and the posted call, whichever finishes
    // last.
    auto done = std::make_shared<bool>(false);
    std::thread worker([done] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The flag is written by the posted call, which the loop runs on the main thread, not by
        // the worker. That is why a plain bool is enough.
        engine::MainThread::Post([done] { *done = true; });
    });
    EXPECT_TRUE(loop->RunUntil([&] { return *done; }, std::chrono::seconds(5)));
    worker.join();
    auto frames = engine::Time::FrameCount();
    EXPECT_GE(frames, 1);
    auto start = std::chrono::steady_clock::now();
    // A condition that never holds must end in false, not before the 50 ms are over, and with
    // frames still running during the wait.
    EXPECT_FALSE(loop->RunUntil([] { return false; }, std::chrono::milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
    EXPECT_GT(engine::Time::FrameCount(), frames);
}

TEST_F(FrameLoopTest, RunStopsOnQuit) {
    auto go = GameObject::Create("A");
    go->AddComponent<Probe>(journal, "A")->actions["Update"] = [](Probe&) {
        // Quit is requested in the middle of frame 3; Run must return without starting a fourth,
        // so the count stays at 3.
        if (engine::Time::FrameCount() == 3) engine::Application::Quit();
    };
    loop->SetFrameInterval(0.001);
    loop->Run();
    EXPECT_EQ(engine::Time::FrameCount(), 3);
}

}  // namespace
