/*
 * Shares one CancellationState between a source, its tokens and their registrations. The first
 * Cancel sets the flag and takes the callbacks under the mutex, then runs them with the mutex
 * released. Sources and tokens own the state, while registrations refer to it weakly and so never
 * keep it alive. A linked source is an ordinary one whose Cancel is registered as a callback on
 * each parent.
 */
#include "engine/async/cancellation_token.hpp"

#include <atomic>
#include <map>
#include <utility>
#include <mutex>
#include <vector>

#include "engine/async/unhandled_error.hpp"

namespace engine {

namespace detail {
struct CancellationState {
    std::mutex mutex;
    std::atomic<bool> cancelled{false};
    std::uint64_t nextId = 1;
    std::map<std::uint64_t, std::function<void()>> callbacks;
    // A linked source's registrations on its parents; released with the source.
    std::vector<CancellationRegistration> parentLinks;

    void Cancel() {
        std::map<std::uint64_t, std::function<void()>> toRun;
        {
            std::lock_guard lock(mutex);
            // A second call returns here at once, perhaps while the first is still running
            // callbacks on another thread.
            if (cancelled.exchange(true)) return;
            toRun.swap(callbacks);
        }
        // With the mutex free, a callback may use Register or Reset on this same state without
        // deadlock. The ids rise, so the map's order is the order of registration. A Reset from
        // here on finds nothing to erase and does not hold back its callback.
        for (auto& [id, callback] : toRun) {
            try {
                callback();
            } catch (...) {
                ReportUnhandledError(std::current_exception(), "cancellation callback");
            }
        }
    }
};
}  // namespace detail

bool IsCancellation(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const OperationCanceledError&) {
        return true;
    } catch (...) {
        return false;
    }
}

CancellationRegistration::CancellationRegistration(
    std::shared_ptr<detail::CancellationState> state, std::uint64_t id)
    : state_(state), id_(id) {}

CancellationRegistration::CancellationRegistration(CancellationRegistration&& other) noexcept
    : state_(std::move(other.state_)), id_(std::exchange(other.id_, 0)) {}

CancellationRegistration& CancellationRegistration::operator=(
    CancellationRegistration&& other) noexcept {
    if (this != &other) {
        Reset();
        state_ = std::move(other.state_);
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

CancellationRegistration::~CancellationRegistration() { Reset(); }

void CancellationRegistration::Reset() {
    // Ids start at 1, so 0 marks a registration that holds nothing. If the state is gone, its
    // callbacks went with it.
    if (auto state = state_.lock(); state && id_ != 0) {
        std::lock_guard lock(state->mutex);
        state->callbacks.erase(id_);
    }
    state_.reset();
    id_ = 0;
}

bool CancellationToken::IsCancellationRequested() const {
    return state_ && state_->cancelled.load(std::memory_order_acquire);
}

void CancellationToken::ThrowIfCancellationRequested() const {
    if (IsCancellationRequested()) throw OperationCanceledError();
}

CancellationRegistration CancellationToken::Register(std::function<void()> callback) const {
    if (!state_) return {};
    {
        std::lock_guard lock(state_->mutex);
        // Cancel sets the flag under this same mutex, so a callback is either in the map before
        // Cancel takes it or runs below; it cannot be missed or run twice.
        if (!state_->cancelled) {
            auto id = state_->nextId++;
            state_->callbacks.emplace(id, std::move(callback));
            return CancellationRegistration(state_, id);
        }
    }
    // An exception from the callback reaches the caller of Register here, whereas Cancel catches
    // and reports it.
    callback();
    return {};
}

CancellationTokenSource::CancellationTokenSource()
    : state_(std::make_shared<detail::CancellationState>()) {}

CancellationTokenSource CancellationTokenSource::CreateLinkedTokenSource(
    const CancellationToken& a, const CancellationToken& b) {
    return CreateLinkedTokenSource({a, b});
}

CancellationTokenSource CancellationTokenSource::CreateLinkedTokenSource(
    std::initializer_list<CancellationToken> tokens) {
    CancellationTokenSource linked;
    std::weak_ptr<detail::CancellationState> weak = linked.state_;
    std::vector<CancellationRegistration> links;
    for (const auto& token : tokens) {
        links.push_back(token.Register([weak] {
            if (auto state = weak.lock()) state->Cancel();
        }));
    }
    // Locked only after the loop: a parent that is already cancelled makes Register call the
    // linked state's Cancel at once, which takes this mutex.
    std::lock_guard lock(linked.state_->mutex);
    for (auto& link : links) linked.state_->parentLinks.push_back(std::move(link));
    return linked;
}

void CancellationTokenSource::Cancel() { state_->Cancel(); }

bool CancellationTokenSource::IsCancellationRequested() const {
    return state_->cancelled.load(std::memory_order_acquire);
}

}  // namespace engine
