// The middle of a long march on every CPU the process may use, with the bits
// of the march taken on one.
//
// Method: the sum is one chain of rounded additions and must stay in order,
// but the density evaluations, most of the work, are independent. The calling
// thread walks the positions a block at a time, each one addition of step to
// the last, and hands each block out as its start position; a worker (or the
// calling thread, when it would otherwise wait) repeats the same additions
// from that start, which gives the same positions bit for bit, and writes each
// trapezoid's area ((h_i + h_{i+1}) * 0.5) * step into a ring of blocks. The
// calling thread adds the areas in order, sum = area + sum: the rounding
// sequence of the march taken one trapezoid at a time. Memory is the ring,
// whatever the length of the march.
// Limits: only whole blocks are taken in which every trapezoid starts below
// `until` at a position that the step still moves; the rest, less than one
// block, is the caller's. A stall is permanent with a positive step, so one
// test a block finds it.
#pragma once

#include <cstdint>
#include <functional>

// Where a march stands: the position reached, the sum up to it, the
// trapezoids taken (saturating).
struct march_state {
    long double x = 0.0L;
    long double sum = 0.0L;
    std::uint64_t trapezoids = 0;
};

// Told now and then, on the calling thread, the position the march has
// reached; answering false abandons the march.
using march_watch = std::function<bool(long double position)>;

// Trapezoids between two calls of a watch, about.
constexpr std::uint64_t watch_interval = 1 << 16;

// How the middle of a march is shared out.
struct march_plan {
    unsigned threads = 1;        // in all, the calling one included
    std::uint32_t block = 4096;  // trapezoids a worker takes at a time
    std::uint32_t slots = 0;     // blocks in flight at most; 0: as the threads need
};

// CPUs in the process's affinity mask (as taskset sets it): at least 1.
unsigned usable_cpus();

// Threads worth starting for a march of about `trapezoids` on `cpus` CPUs:
// 1 (none started) below the break-even, all CPUs well above it.
unsigned threads_for(long double trapezoids, unsigned cpus);

// Takes whole blocks of trapezoids from state: adds their areas to state.sum
// in order, counts them and moves state.x to the position after the last one,
// for as long as every trapezoid of the next block starts below `until` at a
// position that still moves, and the watch does not answer false. Returns
// false when the watch abandoned the march. All threads it starts are joined
// before it returns; if none can be started, or the ring cannot be had, it
// takes fewer blocks or none, on the calling thread: never fails.
bool march_in_parallel(march_state& state, long double step, long double until,
                       const march_plan& plan, const march_watch& watch);
