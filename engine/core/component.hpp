#pragma once
// A behaviour attached to a GameObject. The engine calls its lifecycle moments:
//
//   Awake()        once, when the component first exists on an object active in the hierarchy
//                  (at AddComponent, or later when the object becomes active)
//   OnEnable()     each time it becomes enabled and its object active in the hierarchy
//   Start()        once, before its first FixedUpdate/Update, in the first frame it is enabled
//   FixedUpdate()  every physics step (several per long frame, none in a short one)
//   Update()       every frame
//   LateUpdate()   every frame, after all Updates and routines
//   OnDisable()    each time it stops being enabled and active (also just before destruction)
//   OnDestroy()    once, when destroyed, if it was ever awoken
//
// Components hold their partners as settings (plain Ref<T> members) wired by whoever builds the
// scene; they do not search for them. Add them with GameObject::AddComponent<T>(args...).

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/async/cancellation_token.hpp"
#include "engine/core/object.hpp"
#include "engine/core/routine.hpp"

namespace engine {

class GameObject;
class Transform;

class Component : public Object {
public:
    engine::GameObject& GameObject() const { return *gameObject_; }
    engine::Transform& Transform() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // True between OnEnable and OnDisable.
    bool IsActiveAndEnabled() const { return running_; }
    bool HasStarted() const { return started_; }

    // Fires when this component is destroyed (also when its object is).
    CancellationToken DestroyCancellationToken() const { return destroySource_.Token(); }

    // Starts a routine (see routine.hpp). Returns an empty handle, with a warning, when the
    // component is destroyed or its object is inactive.
    RoutineHandle StartRoutine(Routine routine);
    template <class F>
        requires std::is_invocable_r_v<Routine, F&>
    RoutineHandle StartRoutine(F&& factory) {
        auto holder = std::make_shared<std::decay_t<F>>(std::forward<F>(factory));
        Routine routine = (*holder)();
        return StartRoutineKeeping(std::move(routine), holder);
    }
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    // Look-ups on the own object, for convenience.
    template <class T>
    Ref<T> GetComponent() const;

    // The demangled class name ("game::CarLights"), for log lines.
    std::string TypeName() const;

    ~Component() override;

protected:
    Component() = default;

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    // A class without its own FixedUpdate, Update or LateUpdate is called once and then left out
    // of that moment's pass; an override therefore never calls Component's version.
    virtual void FixedUpdate() { unusedMoments_ |= kNoFixedUpdate; }
    virtual void Update() { unusedMoments_ |= kNoUpdate; }
    virtual void LateUpdate() { unusedMoments_ |= kNoLateUpdate; }
    virtual void OnDisable() {}
    // OnDestroy() is Object's override point; for a component it is the lifecycle moment.

private:
    friend class engine::GameObject;
    friend class PlayerLoop;
    friend class RoutineScheduler;

    static constexpr std::uint8_t kNoFixedUpdate = 1u << 1;
    static constexpr std::uint8_t kNoUpdate = 1u << 2;
    static constexpr std::uint8_t kNoLateUpdate = 1u << 3;

    void Teardown() final;
    // Starts or stops running (OnEnable/OnDisable are the caller's), joining or leaving the
    // frame loop's lists.
    void SetRunning(bool running);
    RoutineHandle StartRoutineKeeping(Routine routine, std::shared_ptr<void> keepAlive);
    // Calls one lifecycle moment, writing an escaping failure to the error log.
    void Invoke(const char* moment, void (Component::*method)());

    engine::GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool running_ = false;
    bool started_ = false;
    std::uint8_t unusedMoments_ = 0;  // kNo... bits, learnt from the first call
    std::uint8_t listed_ = 0;         // the frame loop's lists this component is in
    CancellationTokenSource destroySource_;
};

}  // namespace engine

// GameObject and Component use each other; GameObject also defines GetComponent<T>() above.
#include "engine/core/game_object.hpp"
