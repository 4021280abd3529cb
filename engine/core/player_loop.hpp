#pragma once
// The component passes of one frame, called by the frame loop (engine/app) in its documented
// order. Components join a list per moment when they start running (enabled, object active in
// the hierarchy) and leave it when they stop, so a pass walks its list, not the scenes' trees.
// Within a pass components are called in creation order. Components that join during a pass
// wait for the next one. Only started components get FixedUpdate, Update and LateUpdate, and an
// object whose destruction is pending (Destroy while playing) gets none of these calls any more,
// though it reads as alive until the end of the frame. A component whose class has no
// FixedUpdate, Update or LateUpdate of its own leaves that moment's list after the first call.

#include <cstddef>

namespace engine {

class Component;

class PlayerLoop {
public:
    // Start() for each enabled component that has not started yet.
    static void RunStart();
    static void RunFixedUpdate();
    static void RunUpdate();
    static void RunLateUpdate();

    // Components listed for Update (tests and benchmarks read it).
    static std::size_t UpdateListSize();

private:
    friend class Component;
    // Called by Component when it starts and stops running, and once it has started.
    static void JoinRunning(Component& component);
    static void JoinStarted(Component& component);
    static void LeaveAll(Component& component);
    static void RunMoment(int moment, const char* name, void (Component::*method)());
};

}  // namespace engine
