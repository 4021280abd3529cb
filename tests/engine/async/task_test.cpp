/*
 * Checks when tasks run, resume and fail, and how work spreads over the worker pool. Tests
 * complete tasks by hand through a TaskCompletionSource where the order matters, and through real
 * timers or workers otherwise. Continuations of worker jobs and delays arrive on the main thread,
 * so those tests must pump it with RunUntil. The ParallelFor tests need no main loop, as the call
 * returns only when its ranges are done.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/main_loop.hpp"
#include "engine/async/delay.hpp"
#include "engine/async/task.hpp"
#include "engine/async/when_all.hpp"
#include "engine/async/worker_pool.hpp"

using namespace engine;

namespace {
using TaskTest = support::MainLoopTest;

Task<int> Immediate(int value, std::vector<std::string>& trace) {
    trace.push_back("body");
    co_return value;
}

// The task and the name are taken by value so that they live in the coroutine while it is
// suspended; trace is a reference and must outlive it. If inner fails or is cancelled, co_await
// throws and nothing is traced.
Task<int> Awaits(Task<int> inner, std::string name, std::vector<std::string>& trace) {
    int value = co_await inner;
    trace.push_back(name);
    co_return value + 1;
}

Task<void> Throws() {
    throw std::runtime_error("boom");
    // Never reached, but it makes this function a coroutine. Without it the exception would leave
    // the call itself instead of being stored in the task.
    co_return;
}
}  // namespace

TEST_F(TaskTest, StartsHotAndCompletesSynchronouslyWithoutSuspension) {
    std::vector<std::string> trace;
    auto task = Immediate(4, trace);
    trace.push_back("after call");
    EXPECT_EQ(trace, (std::vector<std::string>{"body", "after call"}));
    ASSERT_TRUE(task.IsCompletedSuccessfully());
    EXPECT_EQ(task.Result(), 4);
}

TEST_F(TaskTest, SeveralAwaitersResumeInOrderWithTheSameValue) {
    std::vector<std::string> trace;
    TaskCompletionSource<int> source;
    auto first = Awaits(source.GetTask(), "first", trace);
    auto second = Awaits(source.GetTask(), "second", trace);
    EXPECT_FALSE(first.IsCompleted());
    // Both awaiters resume inside this call, in the order they began to wait; nothing is pumped
    // before the trace is checked.
    source.TrySetResult(41);
    // A task is completed once: the late 0 is refused, and both awaiters return 41 + 1 = 42.
    EXPECT_FALSE(source.TrySetResult(0));
    EXPECT_EQ(trace, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(first.Result(), 42);
    EXPECT_EQ(second.Result(), 42);
}

TEST_F(TaskTest, ErrorsPropagateToAwaitersAndCancellationIsItsOwnKind) {
    auto failed = Throws();
    EXPECT_TRUE(failed.IsFaulted());
    EXPECT_THROW(failed.Result(), std::runtime_error);

    TaskCompletionSource<int> source;
    std::vector<std::string> trace;
    auto awaiting = Awaits(source.GetTask(), "never", trace);
    // The cancellation passes through the awaiting coroutine, which ends as cancelled, not
    // faulted, before it can trace its name.
    source.TrySetCanceled();
    EXPECT_TRUE(awaiting.IsCanceled());
    EXPECT_FALSE(awaiting.IsFaulted());
    EXPECT_TRUE(trace.empty());
    EXPECT_THROW(awaiting.Result(), TaskCanceledError);
}

TEST_F(TaskTest, WhenAllKeepsOrderAndRaisesTheFirstFailureAfterAllFinish) {
    TaskCompletionSource<int> a, b;
    auto all = WhenAll(std::vector<Task<int>>{a.GetTask(), b.GetTask()});
    // Finishing b first shows that results follow the order of the list, not of completion.
    b.TrySetResult(2);
    EXPECT_FALSE(all.IsCompleted());
    a.TrySetResult(1);
    ASSERT_TRUE(all.IsCompletedSuccessfully());
    EXPECT_EQ(all.Result(), (std::vector<int>{1, 2}));

    TaskCompletionSource<void> c, d;
    auto failing = WhenAll(std::vector<Task<void>>{c.GetTask(), d.GetTask()});
    c.TrySetException(std::make_exception_ptr(std::runtime_error("first")));
    // One failure does not end the wait: the combined task stays open until d has finished too.
    EXPECT_FALSE(failing.IsCompleted());
    d.TrySetException(std::make_exception_ptr(std::runtime_error("second")));
    try {
        failing.Result();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "first");
    }
}

TEST_F(TaskTest, RunCompletesOnTheMainThread) {
    auto mainId = std::this_thread::get_id();
    std::thread::id ranOn;
    auto task = engine::Run([&] {
        ranOn = std::this_thread::get_id();
        return 7;
    });
    std::thread::id resumedOn;
    // A capturing coroutine lambda must outlive its coroutine: keep it in a variable.
    auto body = [&]() -> Task<int> {
        int v = co_await task;
        resumedOn = std::this_thread::get_id();
        co_return v;
    };
    auto waiter = body();
    // The waiter resumes only while the main thread is pumped, so a plain blocking wait here would
    // never see it complete.
    ASSERT_TRUE(MainThread::RunUntil([&] { return waiter.IsCompleted(); }));
    EXPECT_EQ(waiter.Result(), 7);
    EXPECT_NE(ranOn, mainId);
    EXPECT_EQ(resumedOn, mainId);
}

TEST_F(TaskTest, DelayWaitsAndFailsAsCancelledWhenTheTokenFires) {
    auto start = std::chrono::steady_clock::now();
    auto delay = Delay(30);
    ASSERT_TRUE(MainThread::RunUntil([&] { return delay.IsCompleted(); }));
    EXPECT_TRUE(delay.IsCompletedSuccessfully());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));

    CancellationTokenSource source;
    // The delay of 10 s is far beyond the 2 s limit below, so only the cancellation can complete
    // it in time.
    auto cancelled = Delay(10'000, source.Token());
    source.Cancel();
    ASSERT_TRUE(MainThread::RunUntil([&] { return cancelled.IsCompleted(); },
                                     std::chrono::seconds(2)));
    EXPECT_TRUE(cancelled.IsCanceled());

    // A token that has already fired cancels at once, with no pumping.
    auto already = Delay(10, source.Token());
    EXPECT_TRUE(already.IsCanceled());
}

TEST_F(TaskTest, ForgetReportsFailuresButNotCancellations) {
    std::vector<std::string> reported;
    SetUnhandledErrorHandler([&](std::exception_ptr e, std::string_view) {
        reported.push_back(ErrorMessage(e));
    });
    Forget(Throws());
    Forget(Task<void>::FromError(std::make_exception_ptr(OperationCanceledError())));
    // The handler refers to the local list, so it must be removed before this test returns.
    SetUnhandledErrorHandler(nullptr);
    EXPECT_EQ(reported, (std::vector<std::string>{"boom"}));
}

TEST(ParallelForTest, CoversEveryIndexOnceAndRethrows) {
    // Atomic because ranges may run on several threads at once. A count of exactly 1 rules out
    // both gaps and overlaps.
    std::vector<std::atomic<int>> hits(10'000);
    ParallelFor(hits.size(), [&](std::size_t begin, std::size_t end) {
        for (auto i = begin; i < end; ++i) hits[i]++;
    }, 16);
    for (auto& h : hits) ASSERT_EQ(h.load(), 1);
    EXPECT_THROW(ParallelFor(1000, [](std::size_t b, std::size_t) {
        // Only a range that starts after 0 throws, so the error also proves that the 1000 indices
        // were split.
        if (b > 0) throw std::runtime_error("chunk");
    }), std::runtime_error);
}

// Kernels fan out on the same pool as Run() jobs: a kernel called from every worker at once
// (each helper it asks for queued behind the others' parents) still finishes, on the threads
// that have started.
TEST(ParallelForTest, KernelsCalledFromEveryWorkerAtOnceFinish) {
    auto& pool = engine::WorkerPool::Shared();
    // Two more than the workers, so that some parents are still queued while every worker is busy:
    // 4 workers get 6 parents.
    const unsigned parents = pool.Size() + 2;
    std::vector<std::vector<int>> hits(parents, std::vector<int>(4096, 0));
    std::atomic<unsigned> finished{0};
    for (unsigned p = 0; p < parents; ++p) {
        // p is copied because the loop goes on changing it before the job runs.
        pool.Enqueue([&, p] {
            ParallelFor(hits[p].size(), [&](std::size_t begin, std::size_t end) {
                for (auto i = begin; i < end; ++i) ++hits[p][i];
            }, 8);
            ++finished;
            finished.notify_all();
        });
    }
    // wait(done) returns at once if the count has moved since it was loaded, so no wake-up is
    // missed. There is no time limit: a deadlock shows as a hang.
    for (unsigned done = finished.load(); done < parents; done = finished.load()) finished.wait(done);
    for (const auto& row : hits) ASSERT_EQ(std::count(row.begin(), row.end(), 1), std::ptrdiff_t(row.size()));
}
