/*
 * Tests cancellation sources, their tokens and events directly, without a frame loop. Callbacks
 * run inside Cancel or Raise, so their effects can be checked on the next line. A cancellation is
 * lasting, and it travels from a parent to its linked sources but not back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/event.hpp"

using namespace engine;

TEST(CancellationTest, CallbacksRunOnceAndRegistrationsUnregister) {
    CancellationTokenSource source;
    int fired = 0, removed = 0;
    auto keep = source.Token().Register([&] { ++fired; });
    {
        // The registration ends with this object at the close of the block, so the callback is
        // gone before Cancel. For the same reason keep must stay alive until then.
        auto dropped = source.Token().Register([&] { ++removed; });
    }
    source.Cancel();
    source.Cancel();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(removed, 0);
    EXPECT_THROW(source.Token().ThrowIfCancellationRequested(), OperationCanceledError);

    int late = 0;
    // On a token that is already cancelled, Register runs the callback at once.
    auto after = source.Token().Register([&] { ++late; });
    EXPECT_EQ(late, 1);
}

TEST(CancellationTest, EmptyTokenNeverCancels) {
    CancellationToken none;
    EXPECT_FALSE(none.CanBeCanceled());
    EXPECT_FALSE(none.IsCancellationRequested());
    EXPECT_NO_THROW(none.ThrowIfCancellationRequested());
}

TEST(CancellationTest, LinkedSourcesFollowAnyParentButNotTheReverse) {
    CancellationTokenSource a, b;
    auto linked = CancellationTokenSource::CreateLinkedTokenSource(a.Token(), b.Token());
    EXPECT_FALSE(linked.IsCancellationRequested());
    b.Cancel();
    EXPECT_TRUE(linked.IsCancellationRequested());
    EXPECT_FALSE(a.IsCancellationRequested());

    CancellationTokenSource parent;
    auto child = CancellationTokenSource::CreateLinkedTokenSource(parent.Token(), {});
    child.Cancel();
    EXPECT_FALSE(parent.IsCancellationRequested());

    auto born = CancellationTokenSource::CreateLinkedTokenSource(b.Token(), {});
    EXPECT_TRUE(born.IsCancellationRequested());
}

TEST(EventTest, ChangesDuringARaiseShowFromTheNextRaise) {
    Event<int> event;
    std::vector<std::string> calls;
    // Declared first because the handler below needs it before the second subscription exists.
    EventHandle second = 0;
    event.Subscribe([&](int v) {
        calls.push_back("first " + std::to_string(v));
        event.Unsubscribe(second);
        event.Subscribe([&](int w) { calls.push_back("added " + std::to_string(w)); });
    });
    second = event.Subscribe([&](int v) { calls.push_back("second " + std::to_string(v)); });
    event.Raise(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1", "second 1"}));
    calls.clear();
    // The first handler subscribes another one in each raise, but "added 2" appears once, as the
    // newest waits for a third raise.
    event.Raise(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 2", "added 2"}));
}
