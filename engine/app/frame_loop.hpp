#pragma once
// The main loop of the app and of headless tests and tools. It owns the main-thread Asio
// io_context (recorded with MainThread::Initialize), marks the engine as playing while it lives
// (Destroy is deferred to the end of the frame) and installs the log as the handler of
// unhandled errors. Window and renderer modules plug into its hooks.
//
// One frame, in this order:
//   1. the clock advances (Time::BeginFrame with the frame's delta)
//   2. ready main-thread handlers run (io_context poll: task continuations, replies, timers)
//   3. input hook
//   4. Start for components that are enabled and have not started
//   5. fixed steps, as many as the accumulated time holds (capped by Time::MaximumDeltaTime()):
//      FixedUpdate of every started component, then the physics hook, per step (the physics
//      hook steps engine::Physics unless replaced)
//   6. Start again, for components enabled during the fixed steps
//   7. Update
//   8. routines waiting for the next frame, seconds, a condition or a task
//   9. LateUpdate
//  10. render hook
//  11. routines waiting for the end of the frame
//  12. deferred destruction (Object::Destroy while playing)
//  13. a pending scene load (SceneManager::LoadScene)
//
// Step() runs frames back to back with a fixed delta. Run() and RunUntil() use real time and
// pace frames at FrameInterval(); between frames they keep running main-thread handlers as they
// become ready, so replies are handled as they arrive.
//
// Resting (SetRestWhenIdle): once a few frames in a row showed nothing new (the render hook
// calls NoteChange() when it drew a different picture; input and main-thread handlers count as
// news too) and no routine waits for the next frame, Run() and RunUntil() stop making frames
// and sleep until a main-thread handler runs (a reply, a timer, a task), input is pending
// (SetPendingInputCheck), a WaitForSeconds falls due, or a quarter of a second passed (a slow
// beat, so that components that look at the clock in Update, such as a caret's blink, still
// get their frames). Game time stays true: no beat is longer than the largest frame delta.
// Step() and RunFrame() always run the frames asked for, so scripts and tests stay exact.

#include <chrono>
#include <cstdint>
#include <functional>

#include <asio/io_context.hpp>

namespace engine {

class FrameLoop {
public:
    using Hook = std::function<void()>;

    FrameLoop();
    // Destroys the active scene's objects, ends the routines and stops playing.
    ~FrameLoop();
    FrameLoop(const FrameLoop&) = delete;
    FrameLoop& operator=(const FrameLoop&) = delete;

    asio::io_context& Context() { return io_; }

    void SetInputHook(Hook hook) { inputHook_ = std::move(hook); }
    void SetPhysicsHook(Hook hook) { physicsHook_ = std::move(hook); }
    void SetRenderHook(Hook hook) { renderHook_ = std::move(hook); }

    // Runs one frame of `deltaSeconds`.
    void RunFrame(double deltaSeconds);
    // Runs `frames` frames of `deltaSeconds` each.
    void Step(int frames, double deltaSeconds = 1.0 / 60.0);
    // Runs real-time frames until `done()` holds (checked after each frame) or `timeout`
    // passes; returns done().
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Runs real-time frames until Quit() or Application::Quit().
    void Run();
    void Quit() { quit_ = true; }

    double FrameInterval() const { return frameInterval_; }
    void SetFrameInterval(double seconds) { frameInterval_ = seconds; }

    void SetRestWhenIdle(bool rest) { restWhenIdle_ = rest; }
    bool RestWhenIdle() const { return restWhenIdle_; }
    // True when input waits to be handled (polled every few milliseconds while resting).
    void SetPendingInputCheck(std::function<bool()> check) { pendingInput_ = std::move(check); }
    // This frame showed something new (or input arrived): keep making frames.
    void NoteChange() { changed_ = true; }
    // Frames in a row that showed nothing new.
    int QuietFrames() const { return quietFrames_; }
    // Real-time frames run, and the rests taken between them, since the loop was made.
    std::int64_t RealTimeFrames() const { return realTimeFrames_; }
    std::int64_t Rests() const { return rests_; }

    static constexpr int kQuietFramesBeforeRest = 3;
    static constexpr double kRestBeatSeconds = 0.25;

private:
    bool RealTimeFrame();
    void Rest(std::chrono::steady_clock::time_point notBefore);

    asio::io_context io_;
    Hook inputHook_;
    Hook physicsHook_;
    Hook renderHook_;
    double frameInterval_ = 1.0 / 60.0;
    bool quit_ = false;
    bool restWhenIdle_ = false;
    bool changed_ = false;
    bool wokenByHandler_ = false;
    int quietFrames_ = 0;
    std::int64_t realTimeFrames_ = 0;
    std::int64_t rests_ = 0;
    std::function<bool()> pendingInput_;
    std::chrono::steady_clock::time_point lastFrame_;
    bool hasLastFrame_ = false;
};

}  // namespace engine
