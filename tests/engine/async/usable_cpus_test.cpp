#include <gtest/gtest.h>
#include <sched.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/async/usable_cpus.hpp"
#include "engine/async/worker_pool.hpp"
#include "tests/support/child_process.hpp"

namespace {

// The pools of a process pinned to fewer CPUs than the machine has: this test runs itself again
// from a thread pinned to the first 1, 2 or 3 allowed CPUs (a spawned child inherits the calling
// thread's mask, as under `taskset`), and the child checks its pool sizes against that count.
TEST(UsableCpusTest, PoolsAreSizedByTheCpusTheProcessMayRunOn) {
    if (const char* expected = std::getenv("VELLACOR_EXPECT_CPUS")) {
        const unsigned cpus = unsigned(std::stoul(expected));
        EXPECT_EQ(engine::UsableCpus(), cpus);
        EXPECT_EQ(engine::WorkerPool::ThreadCount(), cpus);
        EXPECT_EQ(engine::WorkerPool::Shared().Size(), std::max(2u, cpus));
        return;
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    }
    ASSERT_FALSE(cpus.empty());
    for (std::size_t count : {std::size_t(1), std::size_t(2), std::size_t(3)}) {
        if (count > cpus.size()) break;
        SCOPED_TRACE(count);
        int status = -2;
        std::string output;
        std::thread spawner([&] {
            cpu_set_t pinned;
            CPU_ZERO(&pinned);
            for (std::size_t i = 0; i < count; ++i) CPU_SET(cpus[i], &pinned);
            if (sched_setaffinity(0, sizeof pinned, &pinned) != 0) return;
            std::vector<std::string> environment{"VELLACOR_EXPECT_CPUS=" + std::to_string(count)};
            if (const char* asan = std::getenv("ASAN_OPTIONS")) environment.push_back(std::string("ASAN_OPTIONS=") + asan);
            support::ChildProcess child("/proc/self/exe",
                                        {"--gtest_filter=UsableCpusTest.PoolsAreSizedByTheCpusTheProcessMayRunOn"},
                                        environment, "");
            status = child.Wait(std::chrono::minutes(2));
            output = child.Stdout() + child.Stderr();
        });
        spawner.join();
        EXPECT_EQ(status, 0) << output;
    }
}

}  // namespace
