/*
 * Turns a timer on the main context into a Task: the wait's handler completes the task, and
 * cancelling the token cancels the timer, which ends the wait early.
 */
#include "engine/async/delay.hpp"

#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

namespace engine {

Task<void> Delay(std::chrono::milliseconds duration, CancellationToken token) {
    TaskCompletionSource<void> completion;
    if (token.IsCancellationRequested()) {
        completion.TrySetCanceled();
        return completion.GetTask();
    }
    auto* context = MainThread::Context();
    if (!context) throw std::logic_error("Delay needs MainThread::Initialize");
    auto timer = std::make_shared<asio::steady_timer>(*context, duration);
    // The registration lives in the wait's handler, so it is dropped when the wait ends.
    auto registration = std::make_shared<CancellationRegistration>();
    std::weak_ptr<asio::steady_timer> weakTimer = timer;
    *registration = token.Register([context, weakTimer] {
        // The token may be cancelled on any thread and a timer must not be used from two at once,
        // so the cancel is posted to the context.
        asio::post(*context, [weakTimer] {
            if (auto timer = weakTimer.lock()) timer->cancel();
        });
    });
    timer->async_wait([completion, timer, registration, token](const std::error_code& error) mutable {
        registration->Reset();
        // The time may run out before the posted cancel runs; the wait then reports no error, and
        // the token decides.
        if (error || token.IsCancellationRequested()) {
            completion.TrySetCanceled();
        } else {
            completion.TrySetResult();
        }
    });
    return completion.GetTask();
}

}  // namespace engine
