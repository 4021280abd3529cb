#pragma once
// The worker threads: Run() moves a function off the main thread and completes its Task back on
// the main thread; ParallelFor() splits data-parallel kernels (image conversion, painting, mesh
// building) into ranges run by all workers and the calling thread together.

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>

#include "engine/async/task.hpp"

namespace engine {

class WorkerPool {
public:
    // The process-wide pool; its size is the CPUs the process may run on (at least 2).
    static WorkerPool& Shared();
    // Changes the number of threads ParallelFor uses (1 = the calling thread alone). For
    // benchmarks and tools that compare single- and multi-threaded runs.
    static void SetThreadCount(unsigned count);
    static unsigned ThreadCount();

    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void Enqueue(std::function<void()> job);
    unsigned Size() const;
    // True on one of this pool's threads.
    bool IsWorkerThread() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Calls body(begin, end) over [0, count) in chunks of at least `grain` items, in parallel, and
// returns when all are done. The first exception thrown by a chunk is rethrown here.
void ParallelFor(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body,
                 std::size_t grain = 1);

// Runs `function` on a worker thread; the Task completes on the main thread. A result that
// arrives after the main loop ended is dropped: its awaiter went with the loop.
template <class F>
auto Run(F function) -> Task<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    TaskCompletionSource<R> completion;
    WorkerPool::Shared().Enqueue([completion, function = std::move(function)]() mutable {
        try {
            if constexpr (std::is_void_v<R>) {
                function();
                MainThread::TryPost([completion]() mutable { completion.TrySetResult(); });
            } else {
                auto value = std::make_shared<R>(function());
                MainThread::TryPost([completion, value]() mutable {
                    completion.TrySetResult(std::move(*value));
                });
            }
        } catch (...) {
            auto error = std::current_exception();
            MainThread::TryPost([completion, error]() mutable { completion.TrySetException(error); });
        }
    });
    return completion.GetTask();
}

}  // namespace engine
