// The middle of a long march on every CPU the process may use, with the bits
// of the march taken on one.
//
// Method: the density evaluations, most of the work, are independent, while
// the positions and the sum are chains of rounded additions, each one
// addition after the last. Neither chain is walked a trapezoid at a time
// here. The calling thread reaches each block's start by leaps
// (march_basics.hpp) and hands it out, and joins the blocks to the sum in
// their order, each in one step as an integer number of the sum's ulps
// (sum_leap.hpp): a few operations a block. Between those it computes blocks
// itself, as the workers do: from the block's start, by the same additions
// as the march, the areas ((h_i + h_{i+1}) * 0.5) * step and their ulps for
// the binade that the sum is expected to have there (sum_guess.hpp). Where
// that guess is not sure the areas are also kept; where it was wrong, or the
// sum leaves its binade inside the block, the join adds the areas one at a
// time, computing them again if they were not kept. Either way the sum is
// bit for bit that of the march taken one trapezoid at a time. Memory is the
// ring of blocks in flight, touched only for areas kept, whatever the
// length of the march.
// Limits: only whole blocks are taken in which every trapezoid starts below
// `until` at a position that the step still moves; the rest, less than one
// block, is the caller's. A stall is permanent with a positive step, so one
// test a block finds it.
#pragma once

#include <cstdint>

#include "march/march_basics.hpp"

// Not the march's interface: what tests and benchmarks see of its insides
// and may set. None of it changes a bit.
namespace for_tests {

// How the blocks of a march were joined to its sum.
struct march_tally {
    std::uint64_t leaped = 0;      // in one step, as ulps
    std::uint64_t added = 0;       // area by area, from the areas kept
    std::uint64_t recomputed = 0;  // area by area, the areas computed again
};

struct march_hooks {
    double guess_scale = 1.0;      // 1; tests make the guesses wrong with others
    march_tally* tally = nullptr;  // counted into, when given
};

}  // namespace for_tests

// How the middle of a march is shared out; none of it changes a bit.
struct march_plan {
    std::uint32_t block = 4096;  // trapezoids a worker takes at a time
    std::uint32_t slots = 0;     // blocks in flight at most; 0: as the threads need
    for_tests::march_hooks hooks{};
};

// Takes whole blocks of trapezoids from state, on `threads` threads in all,
// the calling one included: adds their areas to state.sum in order, counts
// them and moves state.x to the position after the last one, for as long as
// every trapezoid of the next block starts below course.until at a position
// that still moves, and the watch does not answer false. Returns false when
// the watch abandoned the march. All threads it starts are joined
// before it returns; if none can be started, or the ring cannot be had, it
// takes fewer blocks or none, on the calling thread: never fails.
bool march_in_parallel(march_state& state, const march_course& course, unsigned threads,
                       const march_plan& plan, const march_watch& watch);
