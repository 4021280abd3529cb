#pragma once
// The CPUs this process may run on. std::thread::hardware_concurrency counts every CPU of the
// machine, also under `taskset -c 0,1`, so a benchmark's "all threads" run would put 15 threads
// on two cores; the affinity mask is what a pinned run (a 2-core column) really has.

#include <sched.h>

#include <algorithm>
#include <thread>

namespace vellacor::bench {

inline int UsableCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

}  // namespace vellacor::bench
