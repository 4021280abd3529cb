#include "engine/async/worker_pool.hpp"

#include "engine/async/usable_cpus.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <latch>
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
                if (jobs.empty()) return;
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            try {
                job();
            } catch (...) {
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

void ParallelFor(std::size_t count, const std::function<void(std::size_t, std::size_t)>& body,
                 std::size_t grain) {
    if (count == 0) return;
    grain = std::max<std::size_t>(1, grain);
    // Kernels have a pool of their own so that a job run through Run() can still fan out.
    static WorkerPool pool(std::max(2u, UsableCpus()) - 1);
    unsigned threads = WorkerPool::ThreadCount();
    // Nested calls from a worker run inline: the pool may be busy with their parents.
    if (threads <= 1 || count <= grain || pool.IsWorkerThread()) {
        body(0, count);
        return;
    }
    // Several chunks per thread so that uneven rows balance out.
    std::size_t chunk = std::max(grain, count / (std::size_t(threads) * 4));
    std::size_t chunks = (count + chunk - 1) / chunk;
    unsigned helpers = static_cast<unsigned>(
        std::min<std::size_t>({std::size_t(threads - 1), chunks - 1, std::size_t(pool.Size())}));

    std::atomic<std::size_t> next{0};
    std::mutex errorMutex;
    std::exception_ptr error;
    auto work = [&] {
        for (;;) {
            std::size_t index = next.fetch_add(1);
            if (index >= chunks) return;
            std::size_t begin = index * chunk;
            std::size_t end = std::min(count, begin + chunk);
            try {
                body(begin, end);
            } catch (...) {
                std::lock_guard lock(errorMutex);
                if (!error) error = std::current_exception();
                next = chunks;
            }
        }
    };
    std::latch finished(helpers);
    for (unsigned i = 0; i < helpers; ++i) {
        pool.Enqueue([&] {
            work();
            finished.count_down();
        });
    }
    work();
    finished.wait();
    if (error) std::rethrow_exception(error);
}

}  // namespace engine
