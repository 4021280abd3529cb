#pragma once
// Time as the frame loop sees it. The loop advances the clock once per frame with that frame's
// delta (real time in Run(), a given step in headless tests), so every clock here can be driven
// exactly by a test. All values are in seconds.
//
//   DeltaTime()           scaled length of the current frame (the fixed step inside FixedUpdate)
//   GameTime()            scaled time since the loop started ("scene time" of routines' waits)
//   TimeSinceSceneLoad()  scaled time since the active scene was loaded
//   UnscaledTime()        unscaled time since the loop started
//   FrameCount()          frames begun so far (the first frame is 1)
//   FixedDeltaTime()      the physics step, 0.02 by default
//
// A long frame is cut to MaximumDeltaTime() (1/3 s) before it reaches the clocks, so that a hitch
// runs a bounded number of fixed steps.

#include <cstdint>

namespace engine {

class Time {
public:
    static float DeltaTime();
    static float UnscaledDeltaTime();
    static float GameTime();
    static float TimeSinceSceneLoad();
    static float UnscaledTime();
    static std::int64_t FrameCount();

    static float FixedDeltaTime();
    static void SetFixedDeltaTime(float seconds);
    // Scaled time at the current fixed step.
    static float FixedTime();
    static bool InFixedTimeStep();

    static float TimeScale();
    static void SetTimeScale(float scale);
    static float MaximumDeltaTime();
    static void SetMaximumDeltaTime(float seconds);

    // --- driven by the frame loop and the scene manager ---
    // Begins a frame of `unscaledDelta` seconds; returns the number of fixed steps it holds.
    static int BeginFrame(double unscaledDelta);
    // Enters fixed step `index` of the current frame (DeltaTime() reads the fixed step).
    static void BeginFixedStep(int index);
    static void EndFixedSteps();
    static void MarkSceneLoaded();
    // Back to the start: no frames, zero clocks, default settings.
    static void Reset();
};

}  // namespace engine
