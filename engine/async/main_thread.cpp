/*
 * Keeps one process-wide record of the main context and its thread, through which other threads
 * hand work over. Posting, Initialize and Shutdown share a mutex, while Context and IsCurrent read
 * atomics without locking. Posted work runs only while something runs the context, as RunUntil
 * does.
 */
#include "engine/async/main_thread.hpp"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <asio/executor_work_guard.hpp>
#include <asio/post.hpp>

namespace engine {
namespace {
struct MainThreadState {
    // Held by Post() for the whole post and by Shutdown(), so that a worker thread never posts to
    // a context that is being shut down and destroyed.
    std::mutex posting;
    std::atomic<asio::io_context*> context{nullptr};
    std::atomic<std::thread::id> threadId{};
    // Keeps run_one_for() waiting for posted work instead of returning when the context is idle.
    std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> guard;
};
MainThreadState& State() {
    static MainThreadState state;
    return state;
}
}  // namespace

void MainThread::Initialize(asio::io_context& context) {
    auto& state = State();
    std::lock_guard lock(state.posting);
    state.guard = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(
        context.get_executor());
    // Stored before the context, so a thread that sees the new context in IsCurrent also sees its
    // thread id.
    state.threadId = std::this_thread::get_id();
    state.context = &context;
}

void MainThread::Shutdown() {
    auto& state = State();
    std::lock_guard lock(state.posting);
    state.context = nullptr;
    state.guard.reset();
    state.threadId = std::thread::id{};
}

asio::io_context* MainThread::Context() { return State().context.load(); }

bool MainThread::IsCurrent() {
    auto& state = State();
    // With no context set, every thread counts as the main one.
    return state.context.load() == nullptr || state.threadId.load() == std::this_thread::get_id();
}

void MainThread::Post(std::function<void()> work) {
    if (!TryPost(std::move(work))) throw std::logic_error("MainThread::Post before MainThread::Initialize");
}

bool MainThread::TryPost(std::function<void()> work) {
    auto& state = State();
    std::lock_guard lock(state.posting);
    auto* context = state.context.load();
    if (!context) return false;
    // asio::post never runs the work inside this call, so work that posts again does not meet the
    // held mutex.
    asio::post(*context, std::move(work));
    return true;
}

bool MainThread::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    auto* context = Context();
    if (!context) throw std::logic_error("MainThread::RunUntil before MainThread::Initialize");
    auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return done();
        // Each wait is capped so that done() is checked again even when no handler runs: an idle
        // 50 ms timeout waits about 20, 20 and 10 ms. A long handler can still overrun the
        // deadline.
        auto slice = std::min<std::chrono::steady_clock::duration>(deadline - now,
                                                                   std::chrono::milliseconds(20));
        // A stopped context returns from run_one_for at once, which would make this loop spin
        // without running anything.
        if (context->stopped()) context->restart();
        context->run_one_for(slice);
    }
    return true;
}

}  // namespace engine
