#pragma once
// The component passes of one frame, called by the frame loop (engine/app) in its documented
// order. Each pass walks the loaded scenes' trees (parents before children, components in the
// order added) over a snapshot taken at its start: components added during a pass wait for the
// next one. Only started components get FixedUpdate, Update and LateUpdate, and an object whose
// destruction is pending (Destroy while playing) gets none of these calls any more, though it
// reads as alive until the end of the frame.

namespace engine {

class PlayerLoop {
public:
    // Start() for each enabled component that has not started yet.
    static void RunStart();
    static void RunFixedUpdate();
    static void RunUpdate();
    static void RunLateUpdate();
};

}  // namespace engine
