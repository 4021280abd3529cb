#pragma once
// The main thread is the one that runs the main Asio io_context: every component, every
// continuation of a Task and every completion of a web request runs there. Initialize() records
// that context once at start-up (the app's frame loop, a test fixture or a command-line tool).
// `co_await MainThread{}` continues at once when already on the main thread (or when no context
// was recorded), and otherwise hops there by posting the continuation.

#include <chrono>
#include <coroutine>
#include <functional>
#include <thread>

#include <asio/io_context.hpp>

namespace engine {

class MainThread {
public:
    // Records `context` as the main-thread context and the calling thread as the main thread.
    static void Initialize(asio::io_context& context);
    // Forgets the recorded context (used when a test's loop goes away).
    static void Shutdown();

    static asio::io_context* Context();
    static bool IsInitialized() { return Context() != nullptr; }
    // True on the main thread, and anywhere while no context is recorded.
    static bool IsCurrent();
    // Runs `work` on the main thread later (never inline). Requires an initialized context.
    static void Post(std::function<void()> work);
    // Post() for work that may outlive the main loop (a worker's result): false, and `work`
    // dropped, once the context is shut down, since nobody is left to take the result.
    static bool TryPost(std::function<void()> work);

    // Runs the main context until `done()` holds or `timeout` passes; returns done().
    // For tools and tests that have no frame loop.
    static bool RunUntil(const std::function<bool()>& done,
                         std::chrono::milliseconds timeout = std::chrono::seconds(30));

    bool await_ready() const noexcept { return IsCurrent(); }
    void await_suspend(std::coroutine_handle<> continuation) const {
        Post([continuation] { continuation.resume(); });
    }
    void await_resume() const noexcept {}
};

}  // namespace engine
