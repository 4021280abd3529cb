#pragma once
// The CPUs this process may run on. std::thread::hardware_concurrency counts every CPU of the
// machine, also under `taskset -c 0,1` or a container's cpuset, so a pool sized by it puts 15
// threads on two cores; the affinity mask is what the process really has.

namespace engine {

// At least 1; read once at first use (the mask of the thread that asks first).
unsigned UsableCpus();

}  // namespace engine
