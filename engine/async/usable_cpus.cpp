/*
 * Counts the CPUs in the calling thread's affinity mask and caches the number for the whole
 * process.
 */
#include "engine/async/usable_cpus.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

namespace engine {
namespace {

unsigned CountAffinity() {
    // A fixed cpu_set_t holds 1024 CPUs; larger machines need the dynamic set.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
        const std::size_t bytes = CPU_ALLOC_SIZE(cpus);
        std::vector<unsigned long> storage(bytes / sizeof(unsigned long) + 1);
        auto* set = reinterpret_cast<cpu_set_t*>(storage.data());
        if (sched_getaffinity(0, bytes, set) == 0) return unsigned(CPU_COUNT_S(bytes, set));
        // EINVAL means the mask was too small for the kernel, so the size doubles, up to 65536
        // CPUs. Other errors fall through to hardware_concurrency, which may return 0.
        if (errno != EINVAL) break;
    }
    return std::thread::hardware_concurrency();
}

}  // namespace

unsigned UsableCpus() {
    static const unsigned count = std::max(1u, CountAffinity());
    return count;
}

}  // namespace engine
