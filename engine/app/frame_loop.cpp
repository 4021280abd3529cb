/*
 * Drives the engine frame by frame: RunFrame() holds the fixed order of phases, Step() repeats it
 * with a given delta, and Run() and RunUntil() go through RealTimeFrame(), which waits and
 * measures the delta. The constructor sets up process-wide state that the destructor takes down
 * again. The io_context is served both inside a frame and during the wait between frames.
 */
#include "engine/app/frame_loop.hpp"

#include <thread>

#include "engine/async/main_thread.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/player_loop.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/physics.hpp"

namespace engine {
namespace {
// An exception from a hook is logged under the given name and goes no further, so the rest of the
// frame still runs. An empty hook is skipped.
void RunHook(const FrameLoop::Hook& hook, const char* name) {
    if (!hook) return;
    try {
        hook();
    } catch (...) {
        Log::Exception(std::current_exception(), name);
    }
}
}  // namespace

FrameLoop::FrameLoop() : physicsHook_(&Physics::SimulateFixedStep) {
    MainThread::Initialize(io_);
    Log::InstallUnhandledErrorHandler();
    Object::SetPlaying(true);
    Application::ClearQuitRequest();
}

FrameLoop::~FrameLoop() {
    // Routines end before the objects they may use. Playing stays on until the deferred destroys
    // are done, and one last poll runs handlers that are ready before the main thread is shut
    // down.
    RoutineScheduler::StopEverything();
    SceneManager::DestroyAllScenes();
    Object::ProcessDeferredDestroys();
    Object::SetPlaying(false);
    io_.poll();
    MainThread::Shutdown();
}

void FrameLoop::RunFrame(double deltaSeconds) {
    int fixedSteps = Time::BeginFrame(deltaSeconds);
    // An io_context stops when it runs out of work, and a stopped one runs nothing until it is
    // restarted.
    if (io_.stopped()) io_.restart();
    io_.poll();
    RunHook(inputHook_, "the input hook");
    PlayerLoop::RunStart();
    for (int step = 0; step < fixedSteps; ++step) {
        Time::BeginFixedStep(step);
        PlayerLoop::RunFixedUpdate();
        RunHook(physicsHook_, "the physics hook");
    }
    Time::EndFixedSteps();
    PlayerLoop::RunStart();
    PlayerLoop::RunUpdate();
    RoutineScheduler::ResumeAfterUpdate();
    PlayerLoop::RunLateUpdate();
    RunHook(renderHook_, "the render hook");
    RoutineScheduler::ResumeEndOfFrame();
    Object::ProcessDeferredDestroys();
    SceneManager::ProcessPendingLoad();
}

void FrameLoop::Step(int frames, double deltaSeconds) {
    for (int i = 0; i < frames; ++i) RunFrame(deltaSeconds);
}

bool FrameLoop::RealTimeFrame() {
    using namespace std::chrono;
    auto now = steady_clock::now();
    if (hasLastFrame_) {
        // Wait for the next frame time, handling main-thread work as it arrives.
        auto next = lastFrame_ + duration_cast<steady_clock::duration>(duration<double>(frameInterval_));
        while (now < next) {
            if (io_.stopped()) io_.restart();
            // Returns after one handler or at the frame time, whichever comes first, so the clock
            // is read again each round.
            io_.run_one_until(next);
            now = steady_clock::now();
        }
    }
    // The measured time, not the nominal interval: waking 20 ms after the last frame gives 0.02
    // even at 60 frames a second. The first frame has nothing to measure from and takes the
    // interval.
    double delta = hasLastFrame_ ? duration<double>(now - lastFrame_).count() : frameInterval_;
    lastFrame_ = now;
    hasLastFrame_ = true;
    RunFrame(delta);
    return true;
}

bool FrameLoop::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    // Forgets the last frame, so idle time before this call does not become one huge first delta.
    hasLastFrame_ = false;
    while (!done()) {
        // Asked once more, as the condition may have come true since the last check.
        if (std::chrono::steady_clock::now() >= deadline) return done();
        RealTimeFrame();
    }
    return true;
}

void FrameLoop::Run() {
    quit_ = false;
    hasLastFrame_ = false;
    while (!quit_ && !Application::IsQuitRequested()) RealTimeFrame();
    Application::ClearQuitRequest();  // a later Run() starts afresh
}

}  // namespace engine
