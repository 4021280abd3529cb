#pragma once
// Cooperative cancellation: a source that cancels once, tokens that observe it, callbacks that
// run when it fires, and sources linked to several parents. Safe to use from any thread.
// Callbacks run on the thread that calls Cancel(); a callback registered after cancellation runs
// at once on the registering thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace engine {

// The caller cancelled, or the service aborted the job.
class OperationCanceledError : public std::runtime_error {
public:
    OperationCanceledError() : std::runtime_error("The operation was canceled.") {}
    explicit OperationCanceledError(const std::string& message) : std::runtime_error(message) {}
};

// A task that was cancelled before it could finish (a delay or request that stopped early).
class TaskCanceledError : public OperationCanceledError {
public:
    TaskCanceledError() : OperationCanceledError("A task was canceled.") {}
    explicit TaskCanceledError(const std::string& message) : OperationCanceledError(message) {}
};

// True when `error` is an OperationCanceledError or a TaskCanceledError.
bool IsCancellation(const std::exception_ptr& error);

namespace detail {
struct CancellationState;
}

// Removes its callback from the token when destroyed or reset. Move-only.
class [[nodiscard]] CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::shared_ptr<detail::CancellationState> state, std::uint64_t id);
    CancellationRegistration(CancellationRegistration&& other) noexcept;
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept;
    CancellationRegistration(const CancellationRegistration&) = delete;
    CancellationRegistration& operator=(const CancellationRegistration&) = delete;
    ~CancellationRegistration();

    void Reset();

private:
    std::weak_ptr<detail::CancellationState> state_;
    std::uint64_t id_ = 0;
};

// Observes a CancellationTokenSource. The default token is the empty token: never cancelled.
class CancellationToken {
public:
    CancellationToken() = default;
    static CancellationToken None() { return {}; }

    bool IsCancellationRequested() const;
    bool CanBeCanceled() const { return state_ != nullptr; }
    // Throws OperationCanceledError when cancellation has been requested.
    void ThrowIfCancellationRequested() const;
    // Runs `callback` once when the source is cancelled (at once if it already is).
    CancellationRegistration Register(std::function<void()> callback) const;

    bool operator==(const CancellationToken& other) const { return state_ == other.state_; }

private:
    friend class CancellationTokenSource;
    explicit CancellationToken(std::shared_ptr<detail::CancellationState> state)
        : state_(std::move(state)) {}
    std::shared_ptr<detail::CancellationState> state_;
};

// Owns a cancellation flag. Copies share the same flag.
class CancellationTokenSource {
public:
    CancellationTokenSource();

    // A source that is cancelled when any of `tokens` is (or already was) cancelled, or by itself.
    static CancellationTokenSource CreateLinkedTokenSource(const CancellationToken& a,
                                                           const CancellationToken& b);
    static CancellationTokenSource CreateLinkedTokenSource(
        std::initializer_list<CancellationToken> tokens);

    void Cancel();
    bool IsCancellationRequested() const;
    CancellationToken Token() const { return CancellationToken(state_); }

private:
    std::shared_ptr<detail::CancellationState> state_;
};

}  // namespace engine
