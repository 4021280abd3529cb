/*
 * Runs coroutines on behalf of components and polls them for what they wait on. Start takes over
 * the coroutine handle, lists a shared state and runs the body at once up to its first suspension,
 * where the promise's Wait functions record a condition. ResumeAfterUpdate and ResumeEndOfFrame
 * both go through Pass, which resumes the routines whose condition holds. Finishing, stopping and
 * failing lead to End, which frees the coroutine frame; the list entry stays until Pass or
 * StopEverything sweeps it.
 */
#include "engine/core/routine.hpp"

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "engine/core/component.hpp"
#include "engine/core/game_object.hpp"
#include "engine/core/log.hpp"
#include "engine/core/time.hpp"

namespace engine {
namespace detail {

struct RoutineState {
    Routine::Handle handle;
    // Only compared by address in StopAll, never dereferenced; ownerMemory is what can pin the
    // component.
    const Component* owner = nullptr;
    std::weak_ptr<Object> ownerMemory;
    std::shared_ptr<void> keepAlive;  // must outlive the coroutine frame
    std::string context;
    bool running = false;
    bool stopRequested = false;
    bool ended = false;

    ~RoutineState() {
        if (handle) handle.destroy();
    }
};

void RoutinePromiseBase::WaitNextFrame() {
    wait = RoutineWait::NextFrame;
    // A wait begun in frame 10 is ready once FrameCount() reads 11, so a later pass of frame 10
    // skips it.
    frame = Time::FrameCount();
}
void RoutinePromiseBase::WaitEndOfFrame() { wait = RoutineWait::EndOfFrame; }
void RoutinePromiseBase::WaitSeconds(double seconds) {
    wait = RoutineWait::Seconds;
    resumeAt = static_cast<double>(Time::GameTime()) + seconds;
}
void RoutinePromiseBase::WaitFor(std::function<bool()> condition) {
    wait = RoutineWait::Until;
    until = std::move(condition);
}

}  // namespace detail

namespace {
using detail::RoutineState;
using detail::RoutineWait;

struct SchedulerState {
    std::vector<std::shared_ptr<RoutineState>> routines;
    std::vector<std::shared_ptr<RoutineState>> snapshot;  // reused by the passes
};
SchedulerState& S() {
    static SchedulerState state;
    return state;
}

void End(RoutineState& state) {
    state.ended = true;
    if (state.handle) {
        // Cleared before destroy(), so destructors in the frame that reach this state find no
        // handle, and ~RoutineState does not destroy it twice.
        auto handle = std::exchange(state.handle, {});
        handle.destroy();
    }
    state.keepAlive.reset();
}

void Resume(RoutineState& state) {
    if (state.ended || !state.handle) return;
    auto keep = state.ownerMemory.lock();  // the routine may destroy its own component
    auto& promise = state.handle.promise();
    // A routine that suspends without recording a new wait stays at None, which IsReady never
    // reports as ready.
    promise.wait = RoutineWait::None;
    promise.until = nullptr;
    state.running = true;
    state.handle.resume();
    state.running = false;
    if (state.handle.done()) {
        // Copied out because End destroys the promise that holds it.
        auto error = promise.error;
        End(state);
        if (error) Log::Exception(error, state.context);
    } else if (state.stopRequested) {
        End(state);
    }
}

bool IsReady(RoutineState& state, bool endOfFrame) {
    auto& promise = state.handle.promise();
    switch (promise.wait) {
        case RoutineWait::None: return false;
        case RoutineWait::EndOfFrame: return endOfFrame;
        case RoutineWait::NextFrame: return !endOfFrame && Time::FrameCount() > promise.frame;
        case RoutineWait::Seconds:
            // The tolerance absorbs rounding: with resumeAt 7.0, a game time of 6.9999995 already
            // counts as due.
            return !endOfFrame && static_cast<double>(Time::GameTime()) + 1e-6 >= promise.resumeAt;
        case RoutineWait::Until:
            if (endOfFrame) return false;
            try {
                return promise.until && promise.until();
            } catch (...) {
                Log::Exception(std::current_exception(), state.context);
                // A condition that throws ends its routine; returning false then keeps Pass from
                // resuming it.
                End(state);
                return false;
            }
    }
    return false;
}

void Pass(bool endOfFrame) {
    auto& s = S();
    // The pass walks a copy, since a resumed routine may start others and grow the list; those
    // wait for the next pass. Moving the buffer out and back reuses its capacity.
    auto snapshot = std::move(s.snapshot);
    snapshot.assign(s.routines.begin(), s.routines.end());
    for (auto& state : snapshot) {
        if (state->ended || state->running) continue;
        if (IsReady(*state, endOfFrame)) Resume(*state);
    }
    snapshot.clear();
    s.snapshot = std::move(snapshot);
    std::erase_if(s.routines, [](const std::shared_ptr<RoutineState>& r) { return r->ended; });
}
}  // namespace

bool RoutineHandle::IsRunning() const {
    auto state = state_.lock();
    return state && !state->ended;
}

RoutineHandle RoutineScheduler::Start(Component& owner, Routine routine,
                                      std::shared_ptr<void> keepAlive) {
    auto handle = routine.Release();
    if (!handle) return {};
    auto state = std::make_shared<RoutineState>();
    state->handle = handle;
    state->keepAlive = std::move(keepAlive);
    if (owner.IsDestroyed() || !owner.gameObject_ || !owner.GameObject().ActiveInHierarchy()) {
        Log::Warning("A routine of \"" + owner.Name() + "\" (" + owner.TypeName() +
                     ") was not started: its object is inactive or destroyed");
        End(*state);
        return {};
    }
    state->owner = &owner;
    state->ownerMemory = owner.weak_from_this();
    state->context = "routine of \"" + owner.Name() + "\" (" + owner.TypeName() + ")";
    // Listed before the first run, so a StopAll called from inside the body finds this routine and
    // marks it to stop.
    S().routines.push_back(state);
    Resume(*state);
    return RoutineHandle(state);
}

void RoutineScheduler::Stop(const RoutineHandle& handle) {
    auto state = handle.State().lock();
    if (!state || state->ended) return;
    if (state->running) {
        state->stopRequested = true;  // ended as soon as it suspends
    } else {
        End(*state);
    }
}

void RoutineScheduler::StopAll(const Component& owner) {
    auto& routines = S().routines;
    if (routines.empty()) return;
    // Stopping destroys coroutine frames, whose destructors may start routines and reallocate the
    // list, hence the copy.
    auto copy = routines;
    for (auto& state : copy) {
        if (state->owner == &owner && !state->ended) Stop(RoutineHandle(state));
    }
}

void RoutineScheduler::ResumeAfterUpdate() { Pass(false); }
void RoutineScheduler::ResumeEndOfFrame() { Pass(true); }

// Ended routines can still be listed until the next sweep, so they are filtered out here.
std::size_t RoutineScheduler::Count() {
    auto& routines = S().routines;
    return static_cast<std::size_t>(std::count_if(
        routines.begin(), routines.end(), [](const auto& r) { return !r->ended; }));
}

// The shortest real time until a routine can be due, infinity if no wait has a known time. With
// resumeAt 12, game time 10 and time scale 0.5 it is 4 seconds. At time scale 0 timed waits add
// nothing, and conditions never do.
double RoutineScheduler::SecondsUntilDue() {
    double due = std::numeric_limits<double>::infinity();
    for (const auto& state : S().routines) {
        if (state->ended || !state->handle) continue;
        const auto& promise = state->handle.promise();
        switch (promise.wait) {
            case RoutineWait::NextFrame:
            case RoutineWait::EndOfFrame: return 0.0;
            case RoutineWait::Seconds:
                if (Time::TimeScale() > 0.0f) {
                    due = std::min(due, std::max(0.0, (promise.resumeAt - double(Time::GameTime())) / Time::TimeScale()));
                }
                break;
            case RoutineWait::None:
            case RoutineWait::Until: break;
        }
    }
    return due;
}

void RoutineScheduler::StopEverything() {
    auto copy = S().routines;
    // A routine that is running now is only marked, so its entry survives the sweep below until a
    // later one.
    for (auto& state : copy) Stop(RoutineHandle(state));
    std::erase_if(S().routines, [](const std::shared_ptr<RoutineState>& r) { return r->ended; });
}

}  // namespace engine
