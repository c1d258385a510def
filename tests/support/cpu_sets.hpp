// The masks of CPUs the tests run a march or a thread on.
#pragma once

#include <sched.h>

// The first CPU of `all`, alone in a mask: as `taskset -c` of one CPU.
inline cpu_set_t first_cpu_of(const cpu_set_t& all)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &all)) {
            CPU_SET(cpu, &one);
            break;
        }
    }
    return one;
}
