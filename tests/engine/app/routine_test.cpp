/*
 * Runs routines owned by a component on a frame loop that the tests step by hand, and checks when
 * they resume, what they can wait for and what ends them. A routine runs inside StartRoutine up to
 * its first real wait; after that it takes a Step to move it on. The routine bodies capture test
 * locals by reference, so checks before and after a Step pin down the frame in which something
 * happened. Instance counts inside the bodies show when a coroutine frame is destroyed, and the
 * scheduler's count shows that nothing stays queued.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/async/delay.hpp"
#include "engine/core/log_capture.hpp"
#include "engine/core/routine.hpp"
#include "tests/engine/app/loop_fixture.hpp"

using engine::EndOfFrame;
using engine::GameObject;
using engine::NextFrame;
using engine::Object;
using engine::Ref;
using engine::Routine;
using engine::RoutineScheduler;
using engine::Time;
using probe::Probe;

namespace {

// Counts live instances, to see that a stopped routine's frame (and its locals) is gone.
struct Tracked {
    // In the body, live is the parameter, which refers to the same int as the member, so the
    // caller's counter goes up. An implicit copy would lower that counter without having raised
    // it, so keep instances as plain locals.
    explicit Tracked(int& live) : live(live) { ++live; }
    ~Tracked() { --live; }
    int& live;
};

class RoutineTest : public probe::LoopTest {
protected:
    void SetUp() override {
        LoopTest::SetUp();
        object = GameObject::Create("A");
        owner = object->AddComponent<Probe>(journal, "A");
        // Keeps per-frame update lines out of the journal; the clear below drops what adding the
        // component wrote.
        owner->recordUpdates = false;
        journal.clear();
    }
    Ref<GameObject> object;
    Ref<Probe> owner;
};

TEST_F(RoutineTest, RunsAtOnceThenResumesAtItsFramePoints) {
    std::vector<std::string> seen;
    auto note = [&](const char* what) {
        seen.push_back(std::string(what) + "@" + std::to_string(Time::FrameCount()));
    };
    // Marks each frame between the two kinds of resume: after a NextFrame wait ends and before an
    // EndOfFrame wait does.
    owner->actions["LateUpdate"] = [&](Probe&) { note("late"); };
    auto handle = owner->StartRoutine([&]() -> Routine {
        note("start");
        co_await NextFrame{};
        note("next");
        co_await EndOfFrame{};
        note("end");
        // Already at the end of frame 1 here, so this waits for the end of frame 2 instead of
        // resuming at once. That gives end@1 and then end@2.
        co_await EndOfFrame{};
        note("end");
        co_await NextFrame{};
        note("next");
    });
    EXPECT_EQ(seen, std::vector<std::string>{"start@0"});
    loop->Step(2, 0.01);
    EXPECT_EQ(seen, (std::vector<std::string>{"start@0", "next@1", "late@1", "end@1", "late@2",
                                              "end@2"}));
    EXPECT_TRUE(handle.IsRunning());
    loop->Step(1, 0.01);  // the next frame after an end-of-frame wait is frame 3
    EXPECT_EQ(seen[seen.size() - 2], "next@3");
    EXPECT_EQ(seen.back(), "late@3");
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
}

TEST_F(RoutineTest, WaitsSecondsOfGameTimeAndConditions) {
    float resumedAt = -1;
    owner->StartRoutine([&]() -> Routine {
        // With steps of 0.1, game time is 0.3 after three frames, still short of 0.35. The fourth
        // frame reaches 0.4, so the routine resumes late by the rest of that frame.
        co_await engine::WaitForSeconds{0.35f};
        resumedAt = Time::GameTime();
    });
    loop->Step(3, 0.1);
    EXPECT_EQ(resumedAt, -1);
    loop->Step(1, 0.1);
    EXPECT_FLOAT_EQ(resumedAt, 0.4f);

    bool ready = false;
    int afterCondition = 0;
    // Zero stands for "not resumed yet"; it cannot be confused with a real resume, as four frames
    // have already run.
    std::int64_t resumedFrame = 0;
    owner->StartRoutine([&]() -> Routine {
        co_await engine::WaitUntil{[] { return true; }};  // true already: no wait
        ++afterCondition;
        co_await engine::WaitUntil{[&] { return ready; }};
        resumedFrame = Time::FrameCount();
        co_await engine::WaitWhile{[&] { return ready; }};
        ++afterCondition;
    });
    EXPECT_EQ(afterCondition, 1);
    loop->Step(2, 0.1);
    EXPECT_EQ(resumedFrame, 0);
    // Changing the flag resumes nothing by itself; the condition is looked at again during the
    // next Step.
    ready = true;
    loop->Step(1, 0.1);
    EXPECT_EQ(resumedFrame, Time::FrameCount());
    ready = false;
    loop->Step(1, 0.1);
    EXPECT_EQ(afterCondition, 2);
}

TEST_F(RoutineTest, AwaitsTasksAndOtherRoutines) {
    // A move-only result shows that the awaited value is moved out to the routine and not copied.
    engine::TaskCompletionSource<std::unique_ptr<int>> source;
    std::unique_ptr<int> got;
    bool innerDone = false, outerDone = false;
    owner->StartRoutine([&]() -> Routine {
        got = co_await source.GetTask();
        co_await engine::Delay(5);  // a real timer on the loop's context
        auto inner = owner->StartRoutine([&]() -> Routine {
            co_await NextFrame{};
            co_await NextFrame{};
            innerDone = true;
        });
        // The outer routine suspends until the inner one has finished, so innerDone must already
        // be true once outerDone is.
        co_await inner;
        outerDone = true;
    });
    loop->Step(2, 0.01);
    EXPECT_FALSE(got);
    source.TrySetResult(std::make_unique<int>(42));
    loop->Step(1, 0.01);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, 42);
    // The delay runs on real time, which a fixed number of simulated steps cannot be relied on to
    // cover. The loop therefore runs until the flag is set, with five seconds as the limit.
    EXPECT_TRUE(loop->RunUntil([&] { return outerDone; }, std::chrono::seconds(5)));
    EXPECT_TRUE(innerDone);
}

TEST_F(RoutineTest, FailuresAreLoggedAndCancellationsEndQuietly) {
    engine::LogCapture log;
    auto failing = owner->StartRoutine([]() -> Routine {
        co_await NextFrame{};
        throw std::runtime_error("lamp broke");
    });
    engine::TaskCompletionSource<int> canceled;
    bool after = false;
    auto quiet = owner->StartRoutine([&]() -> Routine {
        co_await canceled.GetTask();
        after = true;
    });
    // The await in the quiet routine throws on cancellation, so the line after it is skipped and
    // the routine ends.
    canceled.TrySetCanceled();
    loop->Step(2, 0.01);
    EXPECT_FALSE(failing.IsRunning());
    EXPECT_FALSE(quiet.IsRunning());
    EXPECT_FALSE(after);
    // Comparing the whole list also proves that the cancelled routine logged no error.
    EXPECT_EQ(log.Texts(engine::LogLevel::Error),
              std::vector<std::string>{
                  "Unhandled error in routine of \"A\" (probe::Probe): lamp broke"});
}

TEST_F(RoutineTest, StoppedOneByOneOrAll) {
    int live = 0, a = 0, b = 0;
    auto counter = [&](int& count) {
        // The coroutine reaches live and count through this closure and not through its own frame,
        // so the closure has to live as long as the routine does.
        return [&live, &count]() -> Routine {
            Tracked tracked(live);
            for (;;) {
                ++count;
                co_await NextFrame{};
            }
        };
    };
    auto first = owner->StartRoutine(counter(a));
    auto second = owner->StartRoutine(counter(b));
    loop->Step(2, 0.01);
    EXPECT_EQ(live, 2);
    // Stopping destroys the suspended frame at once: live drops from 2 to 1 before another Step.
    owner->StopRoutine(first);
    EXPECT_FALSE(first.IsRunning());
    EXPECT_EQ(live, 1);
    loop->Step(2, 0.01);
    // Each routine counts once at its start and once per frame: a has 1 + 2 = 3 when stopped,
    // while b goes on to 1 + 2 + 2 = 5.
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 5);
    owner->StopAllRoutines();
    EXPECT_EQ(live, 0);
    EXPECT_FALSE(second.IsRunning());

    // A routine that stops itself ends at its next suspension.
    int steps = 0;
    owner->StartRoutine([&]() -> Routine {
        Tracked tracked(live);
        ++steps;
        owner->StopAllRoutines();
        co_await NextFrame{};
        ++steps;
    });
    loop->Step(2, 0.01);
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(live, 0);
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
}

TEST_F(RoutineTest, EndedByDestructionOrDeactivation) {
    int live = 0;
    auto forever = [&]() -> Routine {
        Tracked tracked(live);
        co_await engine::WaitUntil{[] { return false; }};
    };
    // Taken while the object is alive, so that it can still be asked after the destruction.
    auto token = owner->DestroyCancellationToken();
    auto handle = owner->StartRoutine(forever);
    object->SetActive(false);  // an inactive object runs no routines
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_EQ(live, 0);

    engine::LogCapture log;
    // Starting on an inactive object gives a handle that is not running, plus one warning, and
    // does not throw.
    EXPECT_FALSE(owner->StartRoutine(forever).IsRunning());
    EXPECT_EQ(log.Count(engine::LogLevel::Warning), 1u);
    object->SetActive(true);

    handle = owner->StartRoutine(forever);
    EXPECT_EQ(live, 1);
    Object::Destroy(object);
    EXPECT_TRUE(handle.IsRunning());  // destruction waits for the end of the frame
    loop->Step(1, 0.01);
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_EQ(live, 0);
    EXPECT_TRUE(token.IsCancellationRequested());
}

TEST_F(RoutineTest, RoutineMayDestroyItsOwnObject) {
    bool after = false;
    owner->StartRoutine([&]() -> Routine {
        co_await NextFrame{};
        Object::DestroyImmediate(object);
        after = true;  // this resume still completes; the frame ends at the next suspension
        co_await NextFrame{};
        after = false;
    });
    // A second reference that is never reset itself; it must still read as empty once the object
    // is destroyed.
    Ref<Probe> weak = owner;
    owner.Reset();
    loop->Step(3, 0.01);
    EXPECT_TRUE(after);
    EXPECT_FALSE(weak);
    EXPECT_EQ(RoutineScheduler::Count(), 0u);
}

}  // namespace
