#include "engine/async/worker_pool.hpp"

#include "engine/async/usable_cpus.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace engine {

struct WorkerPool::Impl {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;

    void Loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                // An empty queue here means the pool is stopping. While jobs remain, workers keep
                // taking them, so destroying the pool first runs everything queued.
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            try {
                job();
            } catch (...) {
                // An exception leaving a thread function would terminate the process, so it is
                // reported and the worker goes on.
                ReportUnhandledError(std::current_exception(), "worker job");
            }
        }
    }
};

namespace {
thread_local const WorkerPool* currentPool = nullptr;
std::atomic<unsigned> parallelThreads{0};
}  // namespace

WorkerPool::WorkerPool(unsigned threads) : impl_(std::make_unique<Impl>()) {
    threads = std::max(1u, threads);
    for (unsigned i = 0; i < threads; ++i) {
        impl_->threads.emplace_back([this] {
            currentPool = this;
            impl_->Loop();
        });
    }
}

WorkerPool::~WorkerPool() {
    {
        // Setting the flag under the mutex keeps a worker from missing the wake-up between testing
        // its condition and going to sleep.
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    for (auto& thread : impl_->threads) thread.join();
}

void WorkerPool::Enqueue(std::function<void()> job) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->jobs.push_back(std::move(job));
    }
    impl_->wake.notify_one();
}

unsigned WorkerPool::Size() const { return static_cast<unsigned>(impl_->threads.size()); }

bool WorkerPool::IsWorkerThread() const { return currentPool == this; }

WorkerPool& WorkerPool::Shared() {
    static WorkerPool pool(std::max(2u, UsableCpus()));
    return pool;
}

void WorkerPool::SetThreadCount(unsigned count) { parallelThreads = count; }

unsigned WorkerPool::ThreadCount() {
    unsigned count = parallelThreads.load();
    return count != 0 ? count : UsableCpus();
}

namespace {
// One ParallelFor's chunks. Helpers are jobs of the shared pool that may start late (the pool
// busy with other jobs, or with the parents of nested calls): each takes chunks while any are
// left, and the caller takes them too, so the call never waits for a helper that has not
// started. It waits only for chunks taken; a helper that starts after the last was taken
// touches nothing but this shared state.
struct ParallelChunks {
    std::size_t count = 0, chunk = 0, chunks = 0;
    const std::function<void(std::size_t, std::size_t)>* body = nullptr;
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> completed{0};
    std::atomic<bool> failed{false};
    std::mutex errorMutex;
    std::exception_ptr error;

    void Work() {
        for (;;) {
            const std::size_t index = next.fetch_add(1);
            if (index >= chunks) return;
            if (!failed.load()) {
                const std::size_t begin = index * chunk;
                try {
                    (*body)(begin, std::min(count, begin + chunk));
                } catch (...) {
                    std::lock_guard lock(errorMutex);
                    if (!error) error = std::current_exception();
                    failed = true;
                }
            }
            if (completed.fetch_add(1) + 1 == chunks) completed.notify_all();
        }
    }
};
}  // namespace

void ParallelFor(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body,
                 std::size_t grain) {
    if (count == 0) return;
    grain = std::max<std::size_t>(1, grain);
    // The kernels share the one pool of the process with Run() jobs.
    WorkerPool& pool = WorkerPool::Shared();
    const unsigned threads = WorkerPool::ThreadCount();
    if (threads <= 1 || count <= grain) {
        body(0, count);
        return;
    }
    auto state = std::make_shared<ParallelChunks>();
    state->count = count;
    // Several chunks per thread so that uneven rows balance out.
    state->chunk = std::max(grain, count / (std::size_t(threads) * 4));
    state->chunks = (count + state->chunk - 1) / state->chunk;
    state->body = &body;
    const unsigned helpers = static_cast<unsigned>(
        std::min<std::size_t>({std::size_t(threads - 1), state->chunks - 1, std::size_t(pool.Size())}));
    for (unsigned i = 0; i < helpers; ++i) pool.Enqueue([state] { state->Work(); });
    state->Work();
    for (std::size_t done = state->completed.load(); done < state->chunks; done = state->completed.load()) {
        state->completed.wait(done);
    }
    if (state->error) std::rethrow_exception(state->error);
}

}  // namespace engine
