#include "engine/app/frame_loop.hpp"

#include <algorithm>
#include <thread>
#include <utility>

#include "engine/async/main_thread.hpp"
#include "engine/core/application.hpp"
#include "engine/core/log.hpp"
#include "engine/core/object.hpp"
#include "engine/core/player_loop.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/scene_manager.hpp"
#include "engine/core/time.hpp"
#include "engine/physics/physics.hpp"
#include "engine/render/render_world.hpp"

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
    changed_ = std::exchange(wokenByHandler_, false);
    if (io_.stopped()) io_.restart();
    if (io_.poll() > 0) changed_ = true;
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
    const auto drawn = RenderWorld::Version();
    RoutineScheduler::ResumeEndOfFrame();
    Object::ProcessDeferredDestroys();
    SceneManager::ProcessPendingLoad();
    // Something appeared or went after the picture was drawn (a scene load, a destroy), or a
    // routine wants the next frame.
    if (RenderWorld::Version() != drawn || RoutineScheduler::SecondsUntilDue() <= 0.0) changed_ = true;
    quietFrames_ = changed_ ? 0 : quietFrames_ + 1;
}

void FrameLoop::Step(int frames, double deltaSeconds) {
    for (int i = 0; i < frames; ++i) RunFrame(deltaSeconds);
}

void FrameLoop::Rest(std::chrono::steady_clock::time_point notBefore) {
    using namespace std::chrono;
    ++rests_;
    auto wake = lastFrame_ + duration_cast<steady_clock::duration>(duration<double>(kRestBeatSeconds));
    const double due = RoutineScheduler::SecondsUntilDue();
    if (due < kRestBeatSeconds) {
        wake = std::min(wake, steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(due)));
    }
    wake = std::max(wake, notBefore);
    // Input has no handler on the io_context: look at it every few milliseconds.
    const auto slice = milliseconds(8);
    for (auto now = steady_clock::now(); now < wake; now = steady_clock::now()) {
        if (io_.stopped()) io_.restart();
        auto until = pendingInput_ ? std::min(wake, now + slice) : wake;
        if (io_.run_one_until(until) > 0) {
            wokenByHandler_ = true;  // its effects may take a frame or two to show
            return;
        }
        if (pendingInput_ && pendingInput_()) return;
        if (quit_ || Application::IsQuitRequested()) return;
    }
}

bool FrameLoop::RealTimeFrame() {
    using namespace std::chrono;
    if (hasLastFrame_ && restWhenIdle_ && quietFrames_ >= kQuietFramesBeforeRest) {
        Rest(lastFrame_ + duration_cast<steady_clock::duration>(duration<double>(frameInterval_)));
    }
    auto now = steady_clock::now();
    if (hasLastFrame_) {
        // Wait for the next frame time, handling main-thread work as it arrives.
        auto next = lastFrame_ + duration_cast<steady_clock::duration>(duration<double>(frameInterval_));
        while (now < next) {
            if (io_.stopped()) io_.restart();
            io_.run_one_until(next);
            now = steady_clock::now();
        }
    }
    double delta = hasLastFrame_ ? duration<double>(now - lastFrame_).count() : frameInterval_;
    lastFrame_ = now;
    hasLastFrame_ = true;
    ++realTimeFrames_;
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
