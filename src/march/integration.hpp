// The trapezoidal march over the density, in 80-bit extended precision: the
// rule itself, on top of the march's parts.
#pragma once

#include <cstdint>

#include "march/density.hpp"
#include "march/march_basics.hpp"
#include "march/parallel_march.hpp"

// Composite trapezoidal rule from lower towards upper: positions advance by
// repeated addition of step, and the last trapezoid is not shortened, so the
// area runs to the first position that is not below upper. No trapezoid (0)
// when lower is not below upper. A position below upper that the step does not
// move gives NaN: the march could never end. But once a position at
// density_vanishes_at (38.61) or beyond moves, nothing more can be added, and
// the sum is returned even where a later position would stop.
extended trapezoidal_rule(extended lower, extended upper, extended step);

// The same, also telling how many trapezoids the march took (saturating), up
// to the point where it ends: at upper, or at density_vanishes_at when the
// right tail ends it.
extended trapezoidal_rule(extended lower, extended upper, extended step, std::uint64_t& trapezoids);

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

// The same again, run as the settings say. When the watch answers false the
// march is abandoned and the result is NaN.
extended trapezoidal_rule(extended lower, extended upper, extended step, std::uint64_t& trapezoids,
                          const march_settings& settings);

// Where the march of trapezoidal_rule(lower, upper, step) stops moving, which
// is why it gives NaN: lower itself for a step of 0 or below (or NaN) or one
// too small to move lower, the next position for a step of exactly half its
// ulp, or else the power of two that the step cannot leave. NaN when the
// march moves until it ends.
extended stall_position(extended lower, extended upper, extended step);
