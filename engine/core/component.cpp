/*
 * Carries a component through its lifecycle and shields the engine from failures in its callbacks.
 * SetEnabled records the flag and leaves the decision to GameObject::ReconcileComponent, while
 * SetRunning keeps running_ and the frame loop's lists in step. Moments are called through Invoke,
 * which logs an exception and returns, so the remaining steps of Teardown still run.
 */
#include "engine/core/component.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "engine/core/log.hpp"
#include "engine/core/player_loop.hpp"
#include "engine/core/transform.hpp"

namespace engine {

engine::Transform& Component::Transform() const { return gameObject_->Transform(); }

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (gameObject_ && !IsDestroyed()) gameObject_->ReconcileComponent(*this);
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return RoutineScheduler::Start(*this, std::move(routine));
}

RoutineHandle Component::StartRoutineKeeping(Routine routine, std::shared_ptr<void> keepAlive) {
    return RoutineScheduler::Start(*this, std::move(routine), std::move(keepAlive));
}

void Component::StopRoutine(const RoutineHandle& handle) { RoutineScheduler::Stop(handle); }
void Component::StopAllRoutines() { RoutineScheduler::StopAll(*this); }

std::string Component::TypeName() const {
    const char* mangled = typeid(*this).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : mangled;
    // The demangler allocates with malloc. On failure the pointer is null, which free accepts, and
    // the mangled name is returned.
    std::free(demangled);
    return name;
}

void Component::Invoke(const char* moment, void (Component::*method)()) {
    try {
        (this->*method)();
    } catch (...) {
        Log::Exception(std::current_exception(),
                       Name() + " (" + TypeName() + ")." + moment);
    }
}

Component::~Component() {
    // Leaves the frame loop's lists before the memory goes, or they would keep a dangling entry.
    if (listed_) PlayerLoop::LeaveAll(*this);
}

void Component::SetRunning(bool running) {
    running_ = running;
    if (running) PlayerLoop::JoinRunning(*this);
    else PlayerLoop::LeaveAll(*this);
}

void Component::Teardown() {
    if (running_) {
        // Cleared first, so IsActiveAndEnabled() is already false inside OnDisable.
        SetRunning(false);
        Invoke("OnDisable", &Component::OnDisable);
    }
    RoutineScheduler::StopAll(*this);
    destroySource_.Cancel();
    if (awoken_) Invoke("OnDestroy", &Component::OnDestroy);
    // Removal comes last, as the list may hold the final reference to this component. An object
    // already destroyed keeps its list untouched.
    if (gameObject_ && !gameObject_->IsDestroyed()) {
        std::erase_if(gameObject_->components_,
                      [this](const std::shared_ptr<Component>& c) { return c.get() == this; });
    }
}

}  // namespace engine
