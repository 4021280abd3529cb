#pragma once
// Task<T>: the result of an asynchronous operation. A coroutine returning Task<T> starts at once
// (hot) and runs until its first suspension; the Task then completes later with a value or an
// error. Any number of coroutines may co_await the same Task, and callbacks may be attached with
// OnCompleted. Awaiters resume on the main thread: inline when the task completes there, posted
// to the main context when it completes elsewhere.
//
// TaskCompletionSource<T> completes a Task from outside a coroutine (timers, web requests).
// Forget(task) is fire-and-forget: a failure that escapes it goes to the unhandled-error handler
// (the error log); a cancellation is never reported.

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/async/main_thread.hpp"
#include "engine/async/unhandled_error.hpp"

namespace engine {

template <class T = void>
class Task;

namespace detail {

class TaskStateBase {
public:
    bool IsDone() const {
        std::lock_guard lock(mutex_);
        return done_;
    }
    std::exception_ptr Error() const {
        std::lock_guard lock(mutex_);
        return error_;
    }
    // Returns false (and keeps nothing) when the task is already complete.
    bool AddWaiter(std::coroutine_handle<> waiter) {
        std::lock_guard lock(mutex_);
        if (done_) return false;
        waiters_.push_back(waiter);
        return true;
    }
    void AddCallback(std::function<void()> callback) {
        {
            std::lock_guard lock(mutex_);
            if (!done_) {
                callbacks_.push_back(std::move(callback));
                return;
            }
        }
        callback();
    }

protected:
    bool BeginComplete(std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        if (done_ || completing_) return false;
        completing_ = true;
        error_ = std::move(error);
        return true;
    }
    void FinishComplete() {
        std::vector<std::coroutine_handle<>> waiters;
        std::vector<std::function<void()>> callbacks;
        {
            std::lock_guard lock(mutex_);
            done_ = true;
            waiters.swap(waiters_);
            callbacks.swap(callbacks_);
        }
        bool inline_resume = MainThread::IsCurrent();
        for (auto& callback : callbacks) {
            if (inline_resume) {
                callback();
            } else {
                MainThread::Post(std::move(callback));
            }
        }
        for (auto waiter : waiters) {
            if (inline_resume) {
                waiter.resume();
            } else {
                MainThread::Post([waiter] { waiter.resume(); });
            }
        }
    }

private:
    mutable std::mutex mutex_;
    bool done_ = false;
    bool completing_ = false;
    std::exception_ptr error_;
    std::vector<std::coroutine_handle<>> waiters_;
    std::vector<std::function<void()>> callbacks_;
};

template <class T>
class TaskState : public TaskStateBase {
public:
    bool TrySetValue(T value) {
        if (!BeginComplete(nullptr)) return false;
        value_.emplace(std::move(value));
        FinishComplete();
        return true;
    }
    bool TrySetError(std::exception_ptr error) {
        if (!BeginComplete(std::move(error))) return false;
        FinishComplete();
        return true;
    }
    // A coroutine's co_return value, kept until its frame is gone.
    template <class U>
    void StoreValue(U&& value) {
        value_.emplace(std::forward<U>(value));
    }
    void CompleteWithStoredValue() {
        if (BeginComplete(nullptr)) FinishComplete();
    }
    // The value of a completed task; rethrows its error.
    T& Value() {
        if (auto error = Error()) std::rethrow_exception(error);
        if (!value_) throw std::logic_error("Task result read before completion");
        return *value_;
    }

private:
    std::optional<T> value_;
};

template <>
class TaskState<void> : public TaskStateBase {
public:
    bool TrySetValue() {
        if (!BeginComplete(nullptr)) return false;
        FinishComplete();
        return true;
    }
    bool TrySetError(std::exception_ptr error) {
        if (!BeginComplete(std::move(error))) return false;
        FinishComplete();
        return true;
    }
    void CompleteWithStoredValue() { TrySetValue(); }
    void Value() {
        if (auto error = Error()) std::rethrow_exception(error);
        if (!IsDone()) throw std::logic_error("Task result read before completion");
    }
};

template <class T>
struct TaskPromiseBase {
    std::shared_ptr<TaskState<T>> state = std::make_shared<TaskState<T>>();

    std::suspend_never initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <class Promise>
        void await_suspend(std::coroutine_handle<Promise> handle) noexcept {
            // Free the frame first: waiters resumed below may outlive it by a long way.
            auto state = std::move(handle.promise().state);
            auto error = std::move(handle.promise().error);
            handle.destroy();
            if (error) {
                state->TrySetError(std::move(error));
            } else {
                state->CompleteWithStoredValue();
            }
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { error = std::current_exception(); }

    std::exception_ptr error;
};

template <class T, class TaskType>
struct TaskPromise : TaskPromiseBase<T> {
    TaskType get_return_object() { return TaskType(this->state); }
    template <class U>
    void return_value(U&& value) {
        this->state->StoreValue(std::forward<U>(value));
    }
};

template <class TaskType>
struct TaskPromise<void, TaskType> : TaskPromiseBase<void> {
    TaskType get_return_object() { return TaskType(this->state); }
    void return_void() {}
};

}  // namespace detail

template <class T>
class [[nodiscard]] Task {
public:
    using ValueType = T;
    using promise_type = detail::TaskPromise<T, Task>;

    Task() = default;
    explicit Task(std::shared_ptr<detail::TaskState<T>> state) : state_(std::move(state)) {}

    template <class U = T>
        requires(!std::is_void_v<U>)
    static Task FromResult(U value) {
        auto state = std::make_shared<detail::TaskState<T>>();
        state->TrySetValue(std::move(value));
        return Task(state);
    }
    static Task CompletedTask()
        requires std::is_void_v<T>
    {
        auto state = std::make_shared<detail::TaskState<void>>();
        state->TrySetValue();
        return Task(state);
    }
    static Task FromError(std::exception_ptr error) {
        auto state = std::make_shared<detail::TaskState<T>>();
        state->TrySetError(std::move(error));
        return Task(state);
    }

    bool IsValid() const { return state_ != nullptr; }
    bool IsCompleted() const { return state_ && state_->IsDone(); }
    bool IsFaulted() const { return IsCompleted() && state_->Error() && !IsCanceled(); }
    bool IsCanceled() const { return IsCompleted() && IsCancellation(state_->Error()); }
    bool IsCompletedSuccessfully() const { return IsCompleted() && !state_->Error(); }
    std::exception_ptr Error() const { return state_ ? state_->Error() : nullptr; }
    // The value of a completed task (T& or void); rethrows its error.
    decltype(auto) Result() const { return state_->Value(); }
    // Runs `callback` on the main thread once the task completes (at once if it has).
    void OnCompleted(std::function<void()> callback) const {
        state_->AddCallback(std::move(callback));
    }

    struct Awaiter {
        std::shared_ptr<detail::TaskState<T>> state;
        bool await_ready() const { return state->IsDone(); }
        bool await_suspend(std::coroutine_handle<> waiter) { return state->AddWaiter(waiter); }
        T await_resume() {
            if constexpr (std::is_void_v<T>) {
                state->Value();
            } else if constexpr (std::is_copy_constructible_v<T>) {
                return state->Value();
            } else {
                // Move-only results (owned textures) go to the one awaiter that takes them.
                return std::move(state->Value());
            }
        }
    };
    Awaiter operator co_await() const {
        if (!state_) throw std::logic_error("co_await on an empty Task");
        return Awaiter{state_};
    }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

// Completes a Task from outside a coroutine. The first Set wins; later ones return false.
template <class T = void>
class TaskCompletionSource {
public:
    TaskCompletionSource() : state_(std::make_shared<detail::TaskState<T>>()) {}
    Task<T> GetTask() const { return Task<T>(state_); }
    template <class U = T>
        requires(!std::is_void_v<U>)
    bool TrySetResult(U value) {
        return state_->TrySetValue(std::move(value));
    }
    bool TrySetResult()
        requires std::is_void_v<T>
    {
        return state_->TrySetValue();
    }
    bool TrySetException(std::exception_ptr error) { return state_->TrySetError(std::move(error)); }
    bool TrySetCanceled() { return TrySetException(std::make_exception_ptr(TaskCanceledError())); }

private:
    std::shared_ptr<detail::TaskState<T>> state_;
};

// Lets `task` run on its own; an escaping failure (not a cancellation) is reported as unhandled.
template <class T>
void Forget(const Task<T>& task, std::string_view context = "fire-and-forget task") {
    std::string where(context);
    task.OnCompleted([task, where] {
        auto error = task.Error();
        if (error && !IsCancellation(error)) ReportUnhandledError(error, where);
    });
}

}  // namespace engine
