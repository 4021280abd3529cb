/*
 * Keeps the engine's clocks in one shared Clock and advances them frame by frame. BeginFrame cuts
 * and scales the frame's length, adds it to the running times and works out how many fixed steps
 * are due. The caller then enters each step with BeginFixedStep and leaves them with
 * EndFixedSteps, which switches DeltaTime back to the frame's length. Sums are kept in double and
 * rounded to float only when read.
 */
#include "engine/core/time.hpp"

#include <algorithm>
#include <stdexcept>

namespace engine {
namespace {
struct Clock {
    double delta = 0;
    double unscaledDelta = 0;
    double gameTime = 0;
    double unscaledTime = 0;
    double sceneLoadedAt = 0;
    std::int64_t frames = 0;
    double fixedDelta = 0.02;
    double fixedTime = 0;
    double fixedAccumulator = 0;
    bool inFixedStep = false;
    double timeScale = 1;
    double maximumDelta = 1.0 / 3.0;
};
Clock& C() {
    static Clock clock;
    return clock;
}
}  // namespace

float Time::DeltaTime() {
    // The fixed step is returned unscaled: the time scale changes how many steps a frame holds,
    // not their length.
    return static_cast<float>(C().inFixedStep ? C().fixedDelta : C().delta);
}
float Time::UnscaledDeltaTime() { return static_cast<float>(C().unscaledDelta); }
float Time::GameTime() { return static_cast<float>(C().gameTime); }
float Time::TimeSinceSceneLoad() { return static_cast<float>(C().gameTime - C().sceneLoadedAt); }
float Time::UnscaledTime() { return static_cast<float>(C().unscaledTime); }
std::int64_t Time::FrameCount() { return C().frames; }

float Time::FixedDeltaTime() { return static_cast<float>(C().fixedDelta); }
void Time::SetFixedDeltaTime(float seconds) {
    // The negated comparison also rejects NaN.
    if (!(seconds > 0)) throw std::invalid_argument("The fixed time step must be positive");
    C().fixedDelta = seconds;
}
float Time::FixedTime() { return static_cast<float>(C().fixedTime); }
bool Time::InFixedTimeStep() { return C().inFixedStep; }

float Time::TimeScale() { return static_cast<float>(C().timeScale); }
void Time::SetTimeScale(float scale) {
    if (!(scale >= 0)) throw std::invalid_argument("The time scale must not be negative");
    C().timeScale = scale;
}
float Time::MaximumDeltaTime() { return static_cast<float>(C().maximumDelta); }
void Time::SetMaximumDeltaTime(float seconds) {
    if (!(seconds > 0)) throw std::invalid_argument("The maximum frame time must be positive");
    C().maximumDelta = seconds;
}

int Time::BeginFrame(double unscaledDelta) {
    auto& c = C();
    // The cut comes before scaling, so with a time scale of 2 the scaled delta can still reach 2/3
    // s.
    unscaledDelta = std::clamp(unscaledDelta, 0.0, c.maximumDelta);
    ++c.frames;
    c.unscaledDelta = unscaledDelta;
    c.delta = unscaledDelta * c.timeScale;
    c.unscaledTime += unscaledDelta;
    c.gameTime += c.delta;
    c.fixedAccumulator += c.delta;
    // The tolerance keeps 0.1 s from counting as 4.999 steps of 0.02 s.
    int steps = 0;
    const double tolerance = 1e-9;
    // With a step of 0.02 s, a first frame of 0.05 s gives 2 steps and carries 0.01 s into the
    // next frame.
    while (c.fixedAccumulator + tolerance >= c.fixedDelta) {
        c.fixedAccumulator -= c.fixedDelta;
        ++steps;
    }
    // A step taken within the tolerance can leave a tiny negative remainder, which is dropped.
    if (c.fixedAccumulator < 0) c.fixedAccumulator = 0;
    return steps;
}

void Time::BeginFixedStep(int) {
    auto& c = C();
    c.inFixedStep = true;
    // Advanced on entry, so code in the first step already reads 0.02 with the default step.
    c.fixedTime += c.fixedDelta;
}
void Time::EndFixedSteps() { C().inFixedStep = false; }
void Time::MarkSceneLoaded() { C().sceneLoadedAt = C().gameTime; }
void Time::Reset() { C() = Clock{}; }

}  // namespace engine
