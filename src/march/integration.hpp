// The trapezoidal march over the density, in 80-bit extended precision: the
// rule itself, on top of the march's parts.
#pragma once

#include <cstdint>

#include "march/bounds_and_step.hpp"
#include "march/density.hpp"
#include "march/march_basics.hpp"
#include "march/parallel_march.hpp"

// How a march is run; none of it changes a bit of the result.
struct march_settings {
    // Threads in all, the calling one included. 0: as many as pay for a march
    // of this length, up to the CPUs the process may use. 1: the march on the
    // calling thread alone, none started. Any other number is used as it is.
    unsigned threads = 0;
    march_plan plan;    // blocks, the ring, and for tests the guesses and a tally
    march_watch watch;  // told the position every so many thousand trapezoids
    // The CPUs the process may use, where the caller has asked already.
    // 0: asked here, when more than one thread pays.
    unsigned cpus = 0;
};

// What a march gives.
struct march_result {
    extended area = extended(0.0);
    // Trapezoids taken (saturating), up to where the march ends: at upper, or
    // at the first position not below density_vanishes_at when the right tail
    // ends it; for an abandoned march, those taken until then.
    std::uint64_t trapezoids = 0;
    // Where the positions end, exactly as the additions give them: the first
    // position not below upper, the last trapezoid's right end, so that the
    // area covers [lower, end]; lower itself when there is no trapezoid. Past
    // the right tail's start, where the march adds nothing more, the additions
    // are taken on by leaps to that same position. Where a position stops
    // moving first, the position it stays at, below upper: for an area of NaN
    // that is stall_position, and past the right tail's start the area stands.
    // NaN when the watch abandoned the march.
    extended end = extended(0.0);
};

// Composite trapezoidal rule from lower towards upper: positions advance by
// repeated addition of step, and the last trapezoid is not shortened, so the
// area runs to the first position that is not below upper. No trapezoid (0)
// when lower is not below upper. A position below upper that the step does not
// move gives NaN: the march could never end. But once a position at
// density_vanishes_at (38.61) or beyond moves, nothing more can be added, and
// the sum is returned even where a later position would stop. Run as the
// settings say; when the watch answers false the march is abandoned and the
// area is NaN.
march_result trapezoidal_rule(const bounds_and_step& values, const march_settings& settings = {});

// Where the march of trapezoidal_rule(values) stops moving, which is why it
// gives NaN: lower itself for a step of 0 or below (or NaN) or one too small
// to move lower, the next position for a step of exactly half its ulp, or
// else the power of two that the step cannot leave. NaN when the march moves
// until it ends.
extended stall_position(const bounds_and_step& values);
