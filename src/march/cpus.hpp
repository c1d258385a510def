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

// Threads worth starting for a march of about `trapezoids` on `cpus` CPUs:
// 1 (none started) below the break-even, all CPUs well above it.
unsigned threads_for(double trapezoids, unsigned cpus);
