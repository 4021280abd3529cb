#pragma once
// Per-frame routines: C++20 coroutines returning Routine, started by a component with
// StartRoutine() and driven by the frame loop. Inside a routine:
//
//   co_await NextFrame{};                 // resumes after Update of the next frame
//   co_await EndOfFrame{};                // resumes at the end of this frame (after rendering)
//   co_await WaitForSeconds{1.5f};        // resumes after Update once 1.5 s of game time passed
//   co_await WaitUntil{[&] { ... }};      // checked after every Update; at once when true
//   co_await WaitWhile{[&] { ... }};
//   auto value = co_await someTask;       // an engine::Task<T>: resumes after the Update of the
//                                         // frame in which it completed (at once if it has)
//   co_await StartRoutine(Other());       // waits until the other routine has ended
//
// A routine runs at once up to its first co_await. It ends when its body returns, when it is
// stopped (StopRoutine / StopAllRoutines), when its component is destroyed and when the
// component's object becomes inactive; its coroutine frame is destroyed then (or, when it is
// the routine that is running, as soon as it next suspends). A failure escaping a routine is
// written to the error log; a cancellation ends it quietly.
//
// Lambdas: pass the lambda itself, StartRoutine([this]() -> Routine { ... }), never the result
// of calling a temporary lambda: the routine keeps the lambda (and its captures) alive.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

#include "engine/async/task.hpp"

namespace engine {

struct NextFrame {};
struct EndOfFrame {};
struct WaitForSeconds {
    float seconds;
};
struct WaitUntil {
    std::function<bool()> condition;
};
struct WaitWhile {
    std::function<bool()> condition;
};

namespace detail {
struct RoutineState;

enum class RoutineWait { None, NextFrame, EndOfFrame, Seconds, Until };

struct RoutinePromiseBase {
    RoutineWait wait = RoutineWait::None;
    std::int64_t frame = 0;
    double resumeAt = 0;
    std::function<bool()> until;
    std::exception_ptr error;

    void WaitNextFrame();
    void WaitEndOfFrame();
    void WaitSeconds(double seconds);
    void WaitFor(std::function<bool()> condition);
};

template <class Condition>
struct ConditionAwaiter {
    RoutinePromiseBase& promise;
    Condition condition;
    bool await_ready() { return condition(); }
    void await_suspend(std::coroutine_handle<>) { promise.WaitFor(std::move(condition)); }
    void await_resume() const noexcept {}
};
}  // namespace detail

// Names one started routine; empty when the routine could not start. Copyable.
class RoutineHandle {
public:
    RoutineHandle() = default;
    explicit RoutineHandle(std::weak_ptr<detail::RoutineState> state) : state_(std::move(state)) {}
    // True until the routine has ended, been stopped or lost its component.
    bool IsRunning() const;
    explicit operator bool() const { return IsRunning(); }
    const std::weak_ptr<detail::RoutineState>& State() const { return state_; }

private:
    std::weak_ptr<detail::RoutineState> state_;
};

class [[nodiscard]] Routine {
public:
    struct promise_type : detail::RoutinePromiseBase {
        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { error = std::current_exception(); }

        struct Suspend {
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            void await_resume() const noexcept {}
        };
        Suspend await_transform(NextFrame) {
            WaitNextFrame();
            return {};
        }
        Suspend await_transform(EndOfFrame) {
            WaitEndOfFrame();
            return {};
        }
        Suspend await_transform(WaitForSeconds wait) {
            WaitSeconds(wait.seconds);
            return {};
        }
        auto await_transform(WaitUntil wait) {
            return detail::ConditionAwaiter<std::function<bool()>>{*this,
                                                                   std::move(wait.condition)};
        }
        auto await_transform(WaitWhile wait) {
            auto condition = [inner = std::move(wait.condition)] { return !inner(); };
            return detail::ConditionAwaiter<decltype(condition)>{*this, std::move(condition)};
        }
        auto await_transform(RoutineHandle other) {
            auto condition = [other] { return !other.IsRunning(); };
            return detail::ConditionAwaiter<decltype(condition)>{*this, std::move(condition)};
        }
        template <class T>
        auto await_transform(Task<T> task) {
            struct Awaiter {
                RoutinePromiseBase& promise;
                Task<T> task;
                bool await_ready() const { return task.IsCompleted(); }
                void await_suspend(std::coroutine_handle<>) {
                    promise.WaitFor([t = task] { return t.IsCompleted(); });
                }
                T await_resume() {
                    if constexpr (std::is_void_v<T>) {
                        task.Result();
                    } else if constexpr (std::is_copy_constructible_v<T>) {
                        return task.Result();
                    } else {
                        return std::move(task.Result());
                    }
                }
            };
            return Awaiter{*this, std::move(task)};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Routine& operator=(Routine&& other) noexcept {
        if (this != &other) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }

    // Hands the coroutine over to the scheduler.
    Handle Release() { return std::exchange(handle_, {}); }

private:
    explicit Routine(Handle handle) : handle_(handle) {}
    Handle handle_;
};

class Component;

// Drives every running routine; the frame loop calls the two passes at their points.
class RoutineScheduler {
public:
    // Starts `routine` for `owner` and runs it to its first co_await. `keepAlive` (the lambda
    // that made the routine) lives as long as the routine.
    static RoutineHandle Start(Component& owner, Routine routine,
                               std::shared_ptr<void> keepAlive = nullptr);
    static void Stop(const RoutineHandle& handle);
    static void StopAll(const Component& owner);

    // After Update: NextFrame, WaitForSeconds, WaitUntil/WaitWhile and awaited tasks.
    static void ResumeAfterUpdate();
    // At the end of the frame: EndOfFrame.
    static void ResumeEndOfFrame();
    // Routines not yet ended.
    static std::size_t Count();
    // Real seconds until the first routine can go on without anything else happening: 0 when
    // one waits for the next frame or the end of a frame, the time left of the nearest
    // WaitForSeconds (at the present time scale), infinity when none waits on time alone (the
    // others wait for conditions and tasks, which something else brings about).
    static double SecondsUntilDue();
    // Ends every routine (when the loop goes away).
    static void StopEverything();
};

}  // namespace engine
