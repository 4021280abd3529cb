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

#include <chrono>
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

private:
    bool RealTimeFrame();

    asio::io_context io_;
    Hook inputHook_;
    Hook physicsHook_;
    Hook renderHook_;
    double frameInterval_ = 1.0 / 60.0;
    bool quit_ = false;
    std::chrono::steady_clock::time_point lastFrame_;
    bool hasLastFrame_ = false;
};

}  // namespace engine
