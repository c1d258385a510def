// How many CPUs a march may use, and how many threads pay for a march.
#pragma once

#include <optional>
#include <string>

// The CPUs of the calling thread's affinity mask (as taskset sets it), and
// no more than a CPU quota of the process's control group grants (as a
// container's limit sets it), rounded up: at least 1. `root` as for
// quota_cpus.
unsigned usable_cpus(const std::string& root = "/");

// The CPUs that the quota of the process's control group and of each group
// above it grants, the smallest, rounded up: from cpu.max (version 2) or
// cpu.cfs_quota_us and cpu.cfs_period_us (version 1), found through
// proc/self/cgroup and proc/self/mountinfo under `root` ("/" on a running
// system). Nothing when no quota is set or none can be read; a quota of
// more CPUs than an unsigned holds counts as the most it holds.
std::optional<unsigned> quota_cpus(const std::string& root = "/");

// What threads cost a march and what they save, in microseconds: measured by
// bench/march_benchmark (the cost/ and program/ runs) on the machine the
// program was tuned on.
struct thread_costs {
    // Going parallel at all: the CPUs looked up, the ring of blocks, and the
    // first worker of a process, whose stack, heap arena and first touched
    // pages the kernel provides then.
    double first_worker = 4000.0;
    // Each further worker, started and joined one after another by the
    // calling thread.
    double next_worker = 40.0;
    // One trapezoid on one thread.
    double trapezoid = 0.0;
};

// Threads worth starting for a march of about `trapezoids` on `cpus` CPUs:
// the number that makes the march quickest when its trapezoids are shared
// out evenly and each thread costs as `costs` says; 1 (none started) where
// no number of them saves time. NaN counts as a short march, infinity as an
// endless one.
unsigned threads_for(double trapezoids, unsigned cpus, const thread_costs& costs);
