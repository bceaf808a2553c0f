// Benchmarks on a given number of processors: the process bound to the first of those it may run
// on, so that the engine's workers and every thread started later count only those.
#pragma once

#include <sched.h>

namespace hvtest {

// Binds the process to the first `count` processors of the ones it may run on at start; false
// when it may not use that many. Threads started later inherit the binding.
inline bool BindProcessors(int count) {
    static const cpu_set_t allowed = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        sched_getaffinity(0, sizeof set, &set);
        return set;
    }();
    cpu_set_t want;
    CPU_ZERO(&want);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &want);
            ++taken;
        }
    }
    return taken == count && sched_setaffinity(0, sizeof want, &want) == 0;
}

}  // namespace hvtest
